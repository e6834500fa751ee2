// The snippets scene through the real host: the scenario's recipes, and
// Loadlevel's recorded address and captured screen in the data directory.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(SnippetsHost, LoadlevelRecordsTheAddressAndCapturesTheScreen)
{
    reef::test::TempDir tmp("reef-snippets");
    auto const dir = tmp.file("data");
    auto const r = reef::test::run_command(std::string(REEF_BINARY_DIR) + "/reef --fast --data-dir " + dir +
                                           " --scene init --set snippet_url=https://snippets.example.test/ --script " +
                                           REEF_SOURCE_DIR + "/tools/scenarios/snippets.scenario --max-seconds 60");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(reef::test::read_file(dir + "/opened_urls.txt"), "https://snippets.example.test/\n");
    auto const png = reef::test::read_file(dir + "/screen.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

} // namespace
