#pragma once
// Test support for the bundle tools: a data directory whose "Android" folder
// holds bundles built with the builder, an engine with its asset store, the
// engine log's lines, and a component to run routines on. Bundles:
//   D1.ab            texture "red"
//   D2.ab -> D1      text "two"
//   M.ab -> D1, D2   texture "green", template and text "Cube_Darkfloor"
//   solo.ab          text "solo"
//   Scenes_2/Prefabs_1.ab -> D2        template "Cube_Darkfloor"
//   commonscenes/prefabs_1.ab          template "Cylinder", text "notes"
#include "assets/ab_manifest_loader.hpp"
#include "engine/assets/asset_store.hpp"
#include "engine/assets/bundle_fixture_for_tests.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/run_frames_for_tests.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/runtime_platform.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ABTools::test {

using namespace reef::test;

struct Runner : reef::Component {};

class ABToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reef::set_log_to_stderr(false);
        m_errors.clear();
        m_infos.clear();
        reef::set_runtime_platform(reef::RuntimePlatform::android);
        m_old_data_dir = reef::device().data_dir;
        reef::device().data_dir = m_dir.path().string();
        ABManifestLoader::ForgetInstanceForTests();
        build();
        runner = &m_engine.create_object("Runner").add_component<Runner>();
    }
    void TearDown() override
    {
        ABManifestLoader::ForgetInstanceForTests();
        reef::device().data_dir = m_old_data_dir;
        reef::set_log_to_stderr(true);
    }

    void build()
    {
        auto src = m_dir.path() / "src";
        write_bytes(src / "red.png", png_of(2, 2, red));
        write_bytes(src / "green.png", png_of(3, 3, green));
        write_text(src / "cube.json", R"({"name": "Cube", "children": [{"name": "Face"}]})");
        write_text(src / "cylinder.json", R"({"name": "Cylinder"})");
        write_text(src / "two.txt", "two");
        write_text(src / "plan.json", R"({"bundles": [
          {"name": "D1.ab", "assets": [{"name": "red", "type": "texture", "file": "red.png"}]},
          {"name": "D2.ab", "dependencies": ["D1.ab"], "assets": [{"name": "two", "type": "text", "file": "two.txt"}]},
          {"name": "M.ab", "dependencies": ["D1.ab", "D2.ab"], "assets": [
            {"name": "green", "type": "texture", "file": "green.png"},
            {"name": "Cube_Darkfloor", "type": "template", "file": "cube.json"},
            {"name": "Cube_Darkfloor", "type": "text", "file": "two.txt"}]},
          {"name": "solo.ab", "assets": [{"name": "solo", "type": "text", "file": "two.txt"}]},
          {"name": "Scenes_2/Prefabs_1.ab", "dependencies": ["D2.ab"], "assets": [
            {"name": "Cube_Darkfloor", "type": "template", "file": "cube.json"}]},
          {"name": "commonscenes/prefabs_1.ab", "assets": [
            {"name": "Cylinder", "type": "template", "file": "cylinder.json"},
            {"name": "notes", "type": "text", "file": "two.txt"}]}]})");
        reef::BuildReport report;
        std::string error;
        ASSERT_TRUE(reef::build_bundles(src / "plan.json", folder(), report, error)) << error;
    }

    std::filesystem::path folder() const { return m_dir.path() / "Android"; }

    // Runs frames until done() holds; false (and a failure) after ten seconds.
    bool run_until(std::function<bool()> done)
    {
        return reef::test::run_frames_until([&] { m_engine.run_frames(1); }, done, std::chrono::seconds(10),
                                            std::chrono::milliseconds(2));
    }
    // Runs a routine on the runner to its end.
    bool run(reef::Routine routine)
    {
        bool finished = false;
        auto wrapped = [](reef::Routine r, bool& flag) -> reef::Routine {
            co_await std::move(r);
            flag = true;
        };
        runner->start_routine(wrapped(std::move(routine), finished));
        return run_until([&] { return finished; });
    }

    std::vector<std::string> errors() const { return m_errors.lines(); }
    std::vector<std::string> infos() const { return m_infos.lines(); }
    LogCapture m_errors{[](reef::LogLevel level, std::string_view) { return level == reef::LogLevel::error; }};
    LogCapture m_infos{[](reef::LogLevel level, std::string_view) { return level != reef::LogLevel::error; }};
    Runner* runner = nullptr;
    TempDir m_dir{"reef-abtools"};
    reef::Engine m_engine;
    reef::AssetStore m_store{m_engine};

private:
    std::string m_old_data_dir;
};

} // namespace ABTools::test
