/*
 * Reads, checks, writes and queries the list of bundles and their dependencies. parse takes JSON
 * text through a fixed series of checks, stops at the first problem, and builds the object only
 * once names are unique, dependencies are listed and no cycle exists. The constructor sorts the
 * records, which the binary search in find relies on, and both dependency queries go through find.
 */
#include "engine/assets/bundle_manifest.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace reef {
namespace {

using json = nlohmann::json;

// Upper-case digits fail as well, so a digest has just one spelling.
bool is_hex_digest(std::string const& s)
{
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The first cycle found, as "a -> b -> a"; empty when there is none.
std::string find_cycle(std::vector<BundleRecord> const& bundles)
{
    // The keys here and in state and path are views of strings inside bundles, so that list must
    // stay unchanged during the search.
    std::map<std::string_view, BundleRecord const*> by_name;
    for (auto const& b : bundles)
        by_name[b.name] = &b;
    // A name not met yet reads as 0, since operator[] inserts a zero for it.
    std::map<std::string_view, int> state; // 1 on the path, 2 done
    std::vector<std::string_view> path;
    std::string cycle;
    std::function<bool(BundleRecord const&)> visit = [&](BundleRecord const& b) {
        state[b.name] = 1;
        path.push_back(b.name);
        for (auto const& d : b.dependencies) {
            int s = state[d];
            if (s == 1) {
                // The cycle is only the tail of the path from d on: with the path x, a, b and b
                // depending on a, the text becomes "a -> b -> a" without x.
                auto from = std::find(path.begin(), path.end(), std::string_view(d));
                for (auto it = from; it != path.end(); ++it)
                    cycle += std::string(*it) + " -> ";
                cycle += d;
                return false;
            }
            // at() throws for a name that is not listed, so the caller must have checked that
            // every dependency has a record, as parse does.
            if (s == 0 && !visit(*by_name.at(d)))
                return false;
        }
        path.pop_back();
        // A finished bundle is not entered again, so one shared by several others costs one visit
        // and is not mistaken for a cycle.
        state[b.name] = 2;
        return true;
    };
    for (auto const& b : bundles)
        if (state[b.name] == 0 && !visit(b))
            return cycle;
    return {};
}

} // namespace

BundleManifest::BundleManifest(std::string name, std::vector<BundleRecord> bundles)
    : Asset(asset_type, std::move(name)), m_bundles(std::move(bundles))
{
    // find needs this order. Duplicate names are not looked for here; parse refuses them
    // beforehand.
    std::sort(m_bundles.begin(), m_bundles.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
}

std::unique_ptr<BundleManifest> BundleManifest::parse(std::string name, std::string_view text, std::string& error)
{
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // check turns into an error message.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the manifest is not a JSON object";
        return nullptr;
    }
    if (j.value("format", std::string()) != format || !j.contains("version") || j["version"] != 1) {
        error = std::string("the manifest is not a \"") + format + "\" of version 1";
        return nullptr;
    }
    auto list = j.find("bundles");
    if (list == j.end() || !list->is_array()) {
        error = "the manifest has no \"bundles\" list";
        return nullptr;
    }
    std::vector<BundleRecord> bundles;
    std::set<std::string> names;
    for (auto const& b : *list) {
        BundleRecord r;
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
            error = "a manifest record without a \"name\"";
            return nullptr;
        }
        r.name = b["name"].get<std::string>();
        std::string const where = "manifest record \"" + r.name + "\": ";
        if (!names.insert(r.name).second) {
            error = where + "listed twice";
            return nullptr;
        }
        // A negative or fractional number such as -1 or 12.5 is not stored as unsigned by the JSON
        // library and is refused here.
        if (!b.contains("size") || !b["size"].is_number_unsigned()) {
            error = where + "\"size\" must be a whole number of bytes";
            return nullptr;
        }
        r.size = b["size"].get<std::uint64_t>();
        if (!b.contains("sha256") || !b["sha256"].is_string() || !is_hex_digest(b["sha256"].get<std::string>())) {
            error = where + "\"sha256\" must be 64 lower-case hex digits";
            return nullptr;
        }
        r.sha256 = b["sha256"].get<std::string>();
        if (auto d = b.find("dependencies"); d != b.end()) {
            if (!d->is_array() || !std::all_of(d->begin(), d->end(), [](json const& x) { return x.is_string(); })) {
                error = where + "\"dependencies\" must be a list of bundle names";
                return nullptr;
            }
            // Repeats are dropped and the first position is kept: ["b", "a", "b"] becomes b, a.
            for (auto const& x : *d)
                if (std::find(r.dependencies.begin(), r.dependencies.end(), x.get<std::string>()) ==
                    r.dependencies.end())
                    r.dependencies.push_back(x.get<std::string>());
        }
        bundles.push_back(std::move(r));
    }
    // Waits until the whole list is read, because a record may depend on one that comes later. It
    // must also come before find_cycle, which looks up each dependency's record.
    for (auto const& b : bundles)
        for (auto const& d : b.dependencies)
            if (!names.count(d)) {
                error = "manifest record \"" + b.name + "\": depends on \"" + d + "\", which is not listed";
                return nullptr;
            }
    if (std::string cycle = find_cycle(bundles); !cycle.empty()) {
        error = "the manifest's dependencies form a cycle: " + cycle;
        return nullptr;
    }
    return std::make_unique<BundleManifest>(std::move(name), std::move(bundles));
}

std::string BundleManifest::to_json() const
{
    json list = json::array();
    for (auto const& b : m_bundles)
        list.push_back({{"name", b.name}, {"dependencies", b.dependencies}, {"size", b.size}, {"sha256", b.sha256}});
    json j = {{"format", format}, {"version", 1}, {"bundles", std::move(list)}};
    return j.dump(1) + "\n";
}

BundleRecord const* BundleManifest::find(std::string_view bundle) const
{
    auto it = std::lower_bound(m_bundles.begin(), m_bundles.end(), bundle,
                               [](BundleRecord const& r, std::string_view n) { return r.name < n; });
    // lower_bound gives the first name not below the one asked for, so it still has to be
    // compared: asking for "b" among "a" and "c" lands on "c".
    return it != m_bundles.end() && it->name == bundle ? &*it : nullptr;
}

std::vector<std::string> BundleManifest::direct_dependencies(std::string_view bundle) const
{
    auto const* r = find(bundle);
    return r ? r->dependencies : std::vector<std::string>{};
}

std::vector<std::string> BundleManifest::all_dependencies(std::string_view bundle) const
{
    std::vector<std::string> order;
    // The bundle asked for counts as seen from the start, so it cannot appear in its own result.
    std::set<std::string, std::less<>> seen{std::string(bundle)};
    // Parsing refused cycles, so the depth is bounded by the number of bundles.
    std::function<void(std::string_view)> visit = [&](std::string_view name) {
        for (auto const& d : direct_dependencies(name))
            if (seen.insert(d).second) {
                // The visit comes before the push, which puts dependencies first. If a needs b and
                // c, and both need d, the order is d, b, c: d is pushed under b and skipped under
                // c.
                visit(d);
                order.push_back(d);
            }
    };
    visit(bundle);
    return order;
}

// Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
// Afterwards find returns null for every name.
void BundleManifest::free_content() { std::vector<BundleRecord>().swap(m_bundles); }

} // namespace reef
