#include "table/fish_catalog.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

namespace reef::table {
namespace {

// Per spline segment; enough that the sampled length is within a fraction of
// a unit of the curve's for the field's routes.
constexpr int samples_per_segment = 48;
// A catalogue is small data: a file past this is not one.
constexpr std::size_t max_file_bytes = 1 << 20;
constexpr std::size_t max_points = 64;

glm::vec2 catmull_rom(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, float t)
{
    float const t2 = t * t;
    float const t3 = t2 * t;
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

bool is_number(nlohmann::json const& j) { return j.is_number() && std::isfinite(j.get<double>()); }

} // namespace

Route::Route(int xl, float duration, std::vector<glm::vec2> points)
    : m_xl(xl), m_duration(duration), m_points(std::move(points))
{
    int const segments = static_cast<int>(m_points.size()) - 1;
    int const n = segments * samples_per_segment;
    m_samples.reserve(static_cast<std::size_t>(n) + 1);
    m_length.reserve(static_cast<std::size_t>(n) + 1);
    float total = 0;
    for (int i = 0; i <= n; ++i) {
        glm::vec2 const p = spline_point(static_cast<float>(i) / static_cast<float>(n));
        if (!m_samples.empty())
            total += glm::distance(m_samples.back(), p);
        m_samples.push_back(p);
        m_length.push_back(total);
    }
}

glm::vec2 Route::spline_point(float u) const
{
    int const segments = static_cast<int>(m_points.size()) - 1;
    float const s = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(segments);
    int const i = std::min(static_cast<int>(s), segments - 1);
    float const t = s - static_cast<float>(i);
    auto const point = [&](int k) { return m_points[static_cast<std::size_t>(std::clamp(k, 0, segments))]; };
    return catmull_rom(point(i - 1), point(i), point(i + 1), point(i + 2), t);
}

FishPose Route::at(float fraction) const
{
    float const want = std::clamp(fraction, 0.0f, 1.0f) * length();
    auto const it = std::lower_bound(m_length.begin(), m_length.end(), want);
    std::size_t hi = static_cast<std::size_t>(it - m_length.begin());
    hi = std::clamp<std::size_t>(hi, 1, m_length.size() - 1);
    std::size_t const lo = hi - 1;
    float const span = m_length[hi] - m_length[lo];
    float const t = span > 0 ? (want - m_length[lo]) / span : 0;
    glm::vec2 const a = m_samples[lo];
    glm::vec2 const b = m_samples[hi];
    glm::vec2 const d = b - a;
    FishPose pose;
    pose.position = a + d * t;
    pose.heading_degrees = static_cast<float>(std::atan2(d.y, d.x) * 180.0 / std::numbers::pi);
    return pose;
}

std::optional<FishCatalog> FishCatalog::try_parse(std::string_view json, std::string& error)
{
    if (json.size() > max_file_bytes) {
        error = "the fish table is over " + std::to_string(max_file_bytes) + " bytes";
        return std::nullopt;
    }
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the fish table is not a JSON object";
        return std::nullopt;
    }
    if (doc.value("version", 0) != 1) {
        error = "the fish table's version is not 1";
        return std::nullopt;
    }
    FishCatalog out;
    auto const& species = doc["species"];
    if (!species.is_array() || species.empty()) {
        error = "the fish table has no species";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < species.size(); ++i) {
        auto const& s = species[i];
        std::string const where = "species " + std::to_string(i);
        auto const size = s.is_object() ? s.value("size", nlohmann::json::array()) : nlohmann::json();
        if (!s.is_object() || !s.value("bh", nlohmann::json()).is_number_integer() ||
            !s.value("multiple", nlohmann::json()).is_number_integer() || !is_number(s.value("radius", nlohmann::json())) ||
            !is_number(s.value("speed", nlohmann::json())) || !s.value("sprite", nlohmann::json()).is_string() ||
            !s.value("frames", nlohmann::json()).is_number_integer() || !size.is_array() || size.size() != 2 ||
            !is_number(size[0]) || !is_number(size[1])) {
            error = where + ": needs bh, multiple, radius, speed, sprite, frames and size [w, h]";
            return std::nullopt;
        }
        Species sp;
        sp.bh = s["bh"].get<int>();
        sp.name = s.value("name", "");
        sp.multiple = s["multiple"].get<int>();
        sp.radius = s["radius"].get<float>();
        sp.speed = s["speed"].get<float>();
        sp.sprite = s["sprite"].get<std::string>();
        sp.frames = s["frames"].get<int>();
        sp.size = {size[0].get<float>(), size[1].get<float>()};
        sp.boss = s.value("boss", false);
        if (sp.bh < 0 || sp.bh > 65535 || sp.multiple < 1 || sp.multiple > 65535 || sp.radius <= 0 || sp.speed <= 0 ||
            sp.frames < 1 || sp.frames > 64 || sp.size.x <= 0 || sp.size.y <= 0) {
            error = where + " (bh " + std::to_string(sp.bh) + "): a value is out of range";
            return std::nullopt;
        }
        if (out.species(sp.bh)) {
            error = where + ": bh " + std::to_string(sp.bh) + " twice";
            return std::nullopt;
        }
        out.m_species.push_back(std::move(sp));
    }
    auto const& routes = doc["routes"];
    if (!routes.is_array() || routes.empty()) {
        error = "the fish table has no routes";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < routes.size(); ++i) {
        auto const& r = routes[i];
        std::string const where = "route " + std::to_string(i);
        auto const points = r.is_object() ? r.value("points", nlohmann::json()) : nlohmann::json();
        if (!r.is_object() || !r.value("xl", nlohmann::json()).is_number_integer() ||
            !is_number(r.value("duration", nlohmann::json())) || !points.is_array() || points.size() < 2 ||
            points.size() > max_points) {
            error = where + ": needs xl, duration and 2 to " + std::to_string(max_points) + " points";
            return std::nullopt;
        }
        int const xl = r["xl"].get<int>();
        float const duration = r["duration"].get<float>();
        if (xl < 0 || xl > 255 || duration <= 0) {
            error = where + ": xl must be 0 to 255 and duration positive";
            return std::nullopt;
        }
        if (out.route(xl)) {
            error = where + ": xl " + std::to_string(xl) + " twice";
            return std::nullopt;
        }
        std::vector<glm::vec2> pts;
        for (auto const& p : points) {
            if (!p.is_array() || p.size() != 2 || !is_number(p[0]) || !is_number(p[1])) {
                error = where + ": a point is not [x, y]";
                return std::nullopt;
            }
            pts.emplace_back(p[0].get<float>(), p[1].get<float>());
        }
        out.m_routes.emplace_back(xl, duration, std::move(pts));
        if (!(out.m_routes.back().length() > 0)) {
            error = where + ": its points do not go anywhere";
            return std::nullopt;
        }
    }
    return out;
}

std::optional<FishCatalog> FishCatalog::try_load(std::string const& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto catalog = try_parse(text.str(), error);
    if (!catalog)
        error = path + ": " + error;
    return catalog;
}

Species const* FishCatalog::species(int bh) const
{
    for (auto const& s : m_species)
        if (s.bh == bh)
            return &s;
    return nullptr;
}

Route const* FishCatalog::route(int xl) const
{
    for (auto const& r : m_routes)
        if (r.xl() == xl)
            return &r;
    return nullptr;
}

std::optional<FishPose> FishCatalog::pose(Species const& s, Route const& r, double elapsed_seconds)
{
    double const total = swim_seconds(s, r);
    if (!(elapsed_seconds >= 0) || elapsed_seconds > total)
        return std::nullopt;
    return r.at(static_cast<float>(elapsed_seconds / total));
}

} // namespace reef::table
