// Runs the reef-wire executable as a process, as a person would.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using reef::test::Run;

// reef-wire with args and stdin_path as standard input; a child that has not
// ended after ten seconds is killed and fails the test.
Run run(std::vector<std::string> args, std::string const& stdin_path = "/dev/null")
{
    // The program's path goes first, as argv[0], so the tests list only the arguments behind it.
    args.insert(args.begin(), REEF_WIRE_EXE);
    // stderr is kept apart from stdout so that tests can compare the output exactly while also
    // checking messages.
    return reef::test::run_process(std::move(args),
                                   {.stdin_path = stdin_path, .merge_err = false, .limit = std::chrono::seconds(10)});
}

class ReefWire : public testing::Test {
protected:
    // Date-times read back through local time; pin the zone for the child.
    void SetUp() override { ::setenv("TZ", "UTC", 1); }
};

TEST_F(ReefWire, EncodePrintsLowerCaseHexBytes)
{
    auto const aim = run({"encode", "玩家瞄准", "th=2", "yu_id=1000", "is_mz=1"});
    EXPECT_EQ(aim.code, 0) << aim.err;
    // 08 is the kind and 02 is th. e8 03 00 00 is 1000 (0x3e8) with the lowest byte first, and the
    // last 01 is is_mz.
    EXPECT_EQ(aim.out, "08 02 e8 03 00 00 01\n");

    // Unnamed fields keep their defaults; texts go as given.
    auto const amount = run({"encode", "上传算法金额", "money=1.5"});
    // After the kind 0e comes 1.5 as a 32-bit float, 0x3fc00000, lowest byte first.
    EXPECT_EQ(amount.out, "0e 00 00 c0 3f\n");
    auto const test = run({"encode", "测试成功"});
    // The eight bytes after the kind are the default server_time. FramesPrintsOneLinePerFrame
    // feeds in the same bytes and expects 01/01/0001 00:00:00.
    EXPECT_EQ(test.out, "07 00 80 4a 08 0a 80 60 f7\n");
    auto const name = run({"encode", "凤凰死亡唱名", "realname=abc", "desk=258"});
    // 17 is kind 23, 03 00 the length of the text and 61 62 63 its bytes. The 00 is the default
    // scenes, and 02 01 is desk, since 258 is 0x0102.
    EXPECT_EQ(name.out, "17 03 00 61 62 63 00 02 01\n");
}

TEST_F(ReefWire, DecodeReadsWhatEncodeWrote)
{
    auto const hex =
        run({"encode", "产生新鱼", "id=7", "bs=300", "wjd=0.25", "start_time=2025-01-02 03:04:05.5", "yz_str=route"});
    // Stops the test here on failure, as the next step feeds this output to decode. Its spaces and
    // final newline are skipped there as white space.
    ASSERT_EQ(hex.code, 0) << hex.err;
    auto const back = run({"decode", hex.out});
    EXPECT_EQ(back.code, 0) << back.err;
    // The fields bh and xl were not given and come back as 0. The half second is missing because
    // the dictionary's date text ends at whole seconds. 0.25 is exact in binary, so it returns
    // unchanged.
    EXPECT_EQ(back.out, R"({"exe":"产生新鱼","id":"7","bh":"0","xl":"0","bs":"300","wjd":"0.25",)"
                        R"("start_time":"01/02/2025 03:04:05","yz_str":"route"})"
                        "\n");

    // Spaces are optional, and client-sent kinds read too.
    auto const aim = run({"decode", "0802E803000001"});
    // The upper-case digits also exercise the A to F branch of from_hex, which encode's own output
    // never reaches.
    EXPECT_EQ(aim.out, R"({"exe":"玩家瞄准","th":"2","yu_id":"1000","is_mz":"1"})"
                       "\n");
}

TEST_F(ReefWire, FramesPrintsOneLinePerFrame)
{
    reef::test::TempDir dir("reef-wire");
    auto const path = dir.file("capture");
    {
        std::ofstream f(path, std::ios::binary);
        f << R"({"exe":"登陆验证","uid":"9"})"
          << "|end|";
        // The explicit length is needed because the payload contains zero bytes; without it the
        // string would end after \x0b.
        f << std::string("\x0b\x00\x00", 3) << "|end|";
        f << std::string("\x07\x00\x80\x4a\x08\x0a\x80\x60\xf7", 9) << "|end|";
        // 0x63 is kind 99, which has no class, so the frame comes out as hex.
        f << "\x63\x01|end|";
        // A marker right after another one makes an empty frame, expected as {}.
        f << "|end|";
        f << R"({"a":{"b":"c"}})"
          << "|end|";
        // Has no marker behind it, so it must be reported as 4 leftover bytes and not printed as a
        // frame.
        f << "half";
    }
    // The nested JSON object is left out of this list because its line holds the parser's error
    // text; it is checked by a fragment below.
    std::vector<std::string> const want{
        R"({"exe":"登陆验证","uid":"9"})",
        R"({"exe":"批量发送新鱼","count":"0"})",
        R"({"exe":"测试成功","server_time":"01/01/0001 00:00:00"})",
        R"({"unknown_kind":99,"hex":"63 01"})",
        "{}",
    };
    // Reads the same capture once by name and once through standard input, and both must give the
    // same lines.
    for (auto const& source : {std::vector<std::string>{"frames", path}, {"frames", "-"}}) {
        auto const r = run(source, path);
        EXPECT_EQ(r.code, 0) << r.err;
        std::istringstream lines(r.out);
        std::vector<std::string> got;
        for (std::string line; std::getline(lines, line);)
            got.push_back(line);
        // An ASSERT, because end() - 1 and back() below need at least one line. The extra line is
        // the one for the nested object.
        ASSERT_EQ(got.size(), want.size() + 1) << r.out;
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end() - 1), want);
        EXPECT_NE(got.back().find("\"json_error\":\"nested object under key"), std::string::npos) << got.back();
        EXPECT_NE(r.err.find("4 bytes after the last frame marker"), std::string::npos) << r.err;
    }
}

TEST_F(ReefWire, BadInputExitsTwoWithAMessage)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is a fragment that shows which check refused the input. For example, "th=256"
    // is one above the 8-bit range, "123" leaves a digit without a partner, and "ff 00" is valid
    // hex for a kind that has no class.
    Case const cases[] = {
        {{}, "usage"},
        {{"explode"}, "unknown command"},
        {{"encode"}, "name the message class"},
        {{"encode", "没有"}, "no message class"},
        {{"encode", "玩家瞄准", "th"}, "not field=value"},
        {{"encode", "玩家瞄准", "speed=1"}, "has no field \"speed\" (fields: exe, th, yu_id, is_mz)"},
        {{"encode", "玩家瞄准", "th=256"}, "th: \"256\" is not a number"},
        {{"encode", "玩家瞄准", "yu_id=1.5"}, "yu_id"},
        {{"encode", "测试成功", "server_time=yesterday"}, "not a date-time"},
        {{"decode", "0g"}, "not a hex digit"},
        {{"decode", "123"}, "odd number"},
        {{"decode", ""}, "no bytes"},
        {{"decode", "ff 00"}, "kind 255"},
        {{"frames"}, "give one file"},
        {{"frames", "/nonexistent/capture.bin"}, "cannot open"},
    };
    for (auto const& c : cases) {
        auto const r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        // Refused input must leave stdout empty, so a caller that pipes the output gets no partial
        // result.
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace

TEST_F(ReefWire, HelpListsEveryClassAndWhatTheSessionIgnores)
{
    auto const help = run({"--help"});
    EXPECT_EQ(help.code, 0) << help.err;
    // The expected text runs to the line's end, so the mark itself is checked. For kinds 7 and 23
    // the newline directly after the parenthesis proves that the mark is absent.
    EXPECT_NE(help.out.find("  8: 玩家瞄准 (exe, th, yu_id, is_mz)  [ignored by the session]\n"), std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("  7: 测试成功 (exe, server_time)\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  23: 凤凰死亡唱名 (exe, realname, scenes, desk)\n"), std::string::npos) << help.out;
    EXPECT_EQ(run({"-h"}).out, help.out);
}
