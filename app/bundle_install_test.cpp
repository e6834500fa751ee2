// Installing the shipped bundles: what is missing or differs is written,
// what matches is left alone, however far into a file the difference lies.
#include "app/bundle_install.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

void write(fs::path const& p, std::string const& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(BundleInstall, WritesWhatIsMissingOrDiffersAndNothingElse)
{
    reef::test::TempDir dir("reef-bundle-install");
    fs::path const from = dir.path() / "ship", to = dir.path() / "data";
    // Larger than one compared block, so a difference near its end is a
    // difference in a later block.
    std::string big(200'000, 'b');
    write(from / "hall/pictures.ab", big);
    write(from / "common/sounds.ab", "sounds");
    write(to / "own.ab", "kept");

    EXPECT_EQ(reef::install_bundles(from, to), 2);
    EXPECT_EQ(read(to / "hall/pictures.ab"), big);
    EXPECT_EQ(reef::install_bundles(from, to), 0);

    std::string changed = big;
    changed[199'999] = 'c';
    write(to / "hall/pictures.ab", changed); // same size, last byte differs
    write(to / "common/sounds.ab", "sound"); // shorter
    EXPECT_EQ(reef::install_bundles(from, to), 2);
    EXPECT_EQ(read(to / "hall/pictures.ab"), big);
    EXPECT_EQ(read(to / "common/sounds.ab"), "sounds");
    EXPECT_EQ(read(to / "own.ab"), "kept");
    EXPECT_FALSE(fs::exists(to / "hall/pictures.ab.installing"));
}

// The record of what was found equal only ever spares a comparison: torn,
// foreign or stale, the copies still end up as shipped.
TEST(BundleInstall, ARecordThatDoesNotMatchIsCompared)
{
    reef::test::TempDir dir("reef-bundle-record");
    fs::path const from = dir.path() / "ship", to = dir.path() / "data";
    write(from / "hall/pictures.ab", "pictures");
    EXPECT_EQ(reef::install_bundles(from, to), 1);
    std::string const good = read(to.string() + ".installed");
    EXPECT_NE(good.find("hall/pictures.ab\t"), std::string::npos) << good;

    for (std::string const& record : {std::string("garbage"), std::string("hall/pictures.ab\tx\ty\n"), good}) {
        write(to.string() + ".installed", record);
        write(to / "hall/pictures.ab", "pictureZ"); // same size
        EXPECT_EQ(reef::install_bundles(from, to), 1) << record;
        EXPECT_EQ(read(to / "hall/pictures.ab"), "pictures");
    }
    EXPECT_EQ(reef::install_bundles(from, to), 0);
    EXPECT_FALSE(fs::exists(to.string() + ".installed.writing"));
}

} // namespace
