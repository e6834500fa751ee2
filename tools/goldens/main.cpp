// reef-golden: compares the screenshots of a golden run with the goldens.
//   reef-golden compare GOLDEN_DIR ACTUAL_DIR
//   reef-golden update GOLDEN_DIR ACTUAL_DIR
// Every NAME.png in either folder is one screen: each must be in both and
// match (tools/goldens/golden_compare.hpp says when). For a screen that does
// not match, NAME.diff.png is written beside the actual picture. Exit 0 when
// every screen matches, 1 when one does not, 2 on a usage or file error.
// update copies each new or changed screen over its golden and removes the
// goldens of screens no longer taken; a golden that still matches is kept,
// so noise never churns the files.
#include "tools/goldens/golden_compare.hpp"

#include <cstdio>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace reef;

namespace {

std::set<std::string> screens_in(fs::path const& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(dir, ec)) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".png" && name.find(".diff.") == std::string::npos)
            names.insert(entry.path().stem().string());
    }
    return names;
}

bool copy_over(fs::path const& from, fs::path const& to, char const* what)
{
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
        std::printf("FAIL %s could not be copied to %s: %s\n", from.c_str(), to.c_str(), ec.message().c_str());
        return false;
    }
    std::printf("%s %s\n", what, to.c_str());
    return true;
}

struct Screen {
    std::string name;
    fs::path golden, actual;
    bool has_golden = false, has_actual = false;
};

goldens::Tolerance const tolerance;

// Compares one screen; false when it fails, which it says why.
bool compare_one(Screen const& s)
{
    char const* name = s.name.c_str();
    if (!s.has_actual) {
        std::printf("FAIL %s: no screenshot of it was taken (golden %s); a scenario line is missing, or the "
                    "golden is left over: ./run goldens --update drops it\n",
                    name, s.golden.c_str());
        return false;
    }
    if (!s.has_golden) {
        std::printf("FAIL %s: no golden for it; look at %s, then ./run goldens --update\n", name, s.actual.c_str());
        return false;
    }
    RgbImage g, a;
    std::string error;
    if (!goldens::try_load_rgb(s.actual, a, error) || !goldens::try_load_rgb(s.golden, g, error)) {
        std::printf("FAIL %s: %s\n", name, error.c_str());
        return false;
    }
    auto result = goldens::compare(g, a, tolerance);
    if (result.matches(tolerance)) {
        std::printf("ok   %s (%d pixels differ)\n", name, result.differing);
        return true;
    }
    fs::path diff = s.actual;
    diff.replace_extension(".diff.png");
    if (!try_write_png(result.diff, diff, error)) {
        std::printf("FAIL %s: %s; the diff picture could not be written: %s\n", name,
                    result.describe(tolerance).c_str(), error.c_str());
        return false;
    }
    std::printf("FAIL %s: %s\n     actual %s\n     diff   %s (changed pixels in magenta)\n     golden %s\n", name,
                result.describe(tolerance).c_str(), s.actual.c_str(), diff.c_str(), s.golden.c_str());
    return false;
}

// Brings one golden up to date; false when that failed.
bool update_one(Screen const& s)
{
    if (!s.has_actual) {
        std::error_code ec;
        if (!fs::remove(s.golden, ec)) {
            std::printf("FAIL %s: the golden %s could not be removed: %s\n", s.name.c_str(), s.golden.c_str(),
                        ec.message().c_str());
            return false;
        }
        std::printf("removed %s (no scenario takes it)\n", s.golden.c_str());
        return true;
    }
    if (!s.has_golden)
        return copy_over(s.actual, s.golden, "added");
    RgbImage g, a;
    std::string error;
    if (!goldens::try_load_rgb(s.actual, a, error)) {
        std::printf("FAIL %s: %s\n", s.name.c_str(), error.c_str());
        return false;
    }
    if (!goldens::try_load_rgb(s.golden, g, error))
        return copy_over(s.actual, s.golden, "replaced unreadable");
    auto result = goldens::compare(g, a, tolerance);
    if (result.matches(tolerance))
        return true;
    std::printf("     %s: %s\n", s.name.c_str(), result.describe(tolerance).c_str());
    return copy_over(s.actual, s.golden, "updated");
}

} // namespace

int main(int argc, char** argv)
{
    std::string const mode = argc == 4 ? argv[1] : "";
    if (mode != "compare" && mode != "update") {
        std::fprintf(stderr, "usage: reef-golden compare|update GOLDEN_DIR ACTUAL_DIR\n");
        return 2;
    }
    fs::path const golden_dir = argv[2], actual_dir = argv[3];
    for (auto const& dir : {golden_dir, actual_dir})
        if (!fs::is_directory(dir)) {
            std::fprintf(stderr, "reef-golden: %s is not a folder\n", dir.c_str());
            return 2;
        }
    auto const goldens = screens_in(golden_dir), actuals = screens_in(actual_dir);
    std::set<std::string> all = goldens;
    all.insert(actuals.begin(), actuals.end());
    int failed = 0;
    for (auto const& name : all) {
        Screen const s{name, golden_dir / (name + ".png"), actual_dir / (name + ".png"), goldens.contains(name),
                       actuals.contains(name)};
        if (!(mode == "update" ? update_one(s) : compare_one(s)))
            ++failed;
    }
    std::printf("goldens: %zu screens, %d failed%s\n", all.size(), failed, mode == "update" ? " to update" : "");
    return failed == 0 ? 0 : 1;
}
