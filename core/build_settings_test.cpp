#include "core/build_settings.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace reef {
namespace {

struct Case {
    char const* key;
    char const* value;
};

TEST(BuildSettings, GoodValuesLandInTheirFields)
{
    BuildSettings s;
    std::string error;
    for (auto [key, value] : std::initializer_list<Case>{
             {"backend_url", "https://api.example.test:9443/base"},
             {"upload_url", "https://[::1]:8443"},
             {"server_ip", "::1"},
             {"server_port", "65535"},
             {"relay", "true"},
             {"udp_ip", "10.0.0.2"},
             {"udp_port", "65435"},
             {"stats_host", "http://stats.example.test:8080"},
             {"store_url", "http://store.example.test/app?id=1"},
             {"snippet_url", "https://snippets.example.test/"},
             {"screen_width", "1"},
             {"screen_height", "16384"},
             {"session_id", "any text at all"},
         })
        EXPECT_TRUE(s.try_set(key, value, error)) << key << "=" << value << ": " << error;
    EXPECT_EQ(s.backend_url, "https://api.example.test:9443/base");
    EXPECT_EQ(s.upload_url, "https://[::1]:8443");
    EXPECT_EQ(s.server_ip, "::1");
    EXPECT_EQ(s.server_port, 65535);
    EXPECT_TRUE(s.relay);
    EXPECT_EQ(s.udp_port, "65435");
    EXPECT_EQ(s.screen_width, 1);
    EXPECT_EQ(s.screen_height, 16384);
    EXPECT_EQ(s.session_id, "any text at all");
    // Empty switches the relay address and port back off.
    EXPECT_TRUE(s.try_set("udp_ip", "", error));
    EXPECT_TRUE(s.try_set("udp_port", "", error));
    EXPECT_TRUE(s.try_set("relay", "false", error));
    EXPECT_FALSE(s.relay);
}

TEST(BuildSettings, BadValuesAreRefusedNamingTheKeyAndLeaveTheDefault)
{
    for (auto [key, value] : std::initializer_list<Case>{
             {"backend_url", "http://127.0.0.1:8443"},
             {"backend_url", "https://127.0.0.1:8443/"},
             {"backend_url", "https://"},
             {"backend_url", "https://host:99999"},
             {"backend_url", "https://host:port"},
             {"backend_url", "https://ho st"},
             {"upload_url", "ftp://files.example.test"},
             {"stats_host", ""},
             {"stats_host", "http://stats.example.test/"},
             {"store_url", "javascript:alert(1)"},
             {"snippet_url", "https:///path"},
             {"server_ip", "game.example.test"},
             {"server_ip", ""},
             {"server_port", "0"},
             {"server_port", "65536"},
             {"server_port", "30x"},
             {"server_port", " 3000"},
             {"server_port", "3000.0"},
             {"server_port", ""},
             {"relay", "1"},
             {"relay", "yes"},
             {"relay", "True"},
             {"udp_ip", "256.0.0.1"},
             {"udp_port", "65436"},
             {"udp_port", "-1"},
             {"screen_width", "0"},
             {"screen_height", "-720"},
             {"screen_height", "16385"},
         }) {
        BuildSettings s;
        std::string error;
        EXPECT_FALSE(s.try_set(key, value, error)) << key << "=" << value;
        EXPECT_NE(error.find('"' + std::string(key) + '"'), std::string::npos) << error;
        EXPECT_EQ(s.backend_url, "https://127.0.0.1:8443");
        EXPECT_EQ(s.server_port, 3000);
        EXPECT_FALSE(s.relay);
        EXPECT_EQ(s.screen_width, 720);
        EXPECT_EQ(s.screen_height, 1280);
    }
}

TEST(BuildSettings, UnknownKeysAreRefused)
{
    BuildSettings s;
    std::string error;
    EXPECT_FALSE(s.try_set("backend_uri", "https://x.test", error));
    EXPECT_EQ(error.substr(0, error.find(" (")), "unknown setting \"backend_uri\"");
    EXPECT_NE(error.find("(the settings are backend_url, upload_url, ca_file,"), std::string::npos) << error;
    EXPECT_FALSE(s.try_set("", "x", error));
}

void write(std::string const& path, std::string const& text) { std::ofstream(path) << text; }

TEST(BuildSettings, FileValuesThenSetsInOrder)
{
    test::TempDir dir;
    auto file = dir.file("settings.json");
    write(file, R"({"server_port": 4000, "relay": true, "udp_port": "5000", "user_id": "7"})");
    BuildSettings s;
    std::string error;
    ASSERT_TRUE(s.try_load_file(file, error)) << error;
    EXPECT_EQ(s.server_port, 4000);
    EXPECT_TRUE(s.relay);
    EXPECT_EQ(s.udp_port, "5000");
    // The command line's --set come after the file, and the last one wins.
    ASSERT_TRUE(s.try_set("server_port", "4001", error));
    ASSERT_TRUE(s.try_set("server_port", "4002", error));
    EXPECT_EQ(s.server_port, 4002);
    EXPECT_EQ(s.user_id, "7");
}

TEST(BuildSettings, BadFilesSayWhichFileAndKey)
{
    test::TempDir dir;
    struct FileCase {
        std::string text;
        char const* names;
    };
    for (auto [text, names] : std::initializer_list<FileCase>{
             {R"({"server_port": 3000.5})", "\"server_port\""},
             {R"({"screen_width": {"px": 720}})", "\"screen_width\""},
             {R"({"relay": [true]})", "\"relay\""},
             {R"({"serverport": 3000})", "\"serverport\""},
             {R"(["server_port", 3000])", "not one JSON object"},
             {R"({"server_port": 3000)", "not one JSON object: parse error at line 1, column 21: syntax error"},
             {R"({"server_port": 3000, "server_port": 3001})", "\"server_port\" is given more than once"},
             {"{\"user_id\": \"\xff\"}", "ill-formed UTF-8"},
             {std::string("{\"user_id\": \"a\0b\"}", 18), "U+0000"},
             {R"({"server_port": 1e400})", "number overflow"},
             {"{\"user_id\": \"" + std::string(BuildSettings::max_file_bytes, '7') + "\"}", "larger than 65536 bytes"},
         }) {
        auto file = dir.file("bad.json");
        write(file, text);
        BuildSettings s;
        std::string error;
        EXPECT_FALSE(s.try_load_file(file, error)) << text.substr(0, 80);
        EXPECT_NE(error.find(names), std::string::npos) << error;
        EXPECT_NE(error.find(file), std::string::npos) << error;
    }
    BuildSettings s;
    std::string error;
    EXPECT_FALSE(s.try_load_file(dir.file("missing.json"), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(BuildSettings, TheReadmeDocumentsEveryKey)
{
    std::ifstream in(std::string(REEF_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    for (auto key : BuildSettings::keys())
        EXPECT_NE(readme.str().find("`" + std::string(key) + "`"), std::string::npos) << key;
}

} // namespace
} // namespace reef
