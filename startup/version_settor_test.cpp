#include "startup/version_settor.hpp"

#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "core/bootstrap.hpp"
#include "startup/running_arch_abi_controller.hpp"
#include "startup/self_update_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace reef;
using namespace reef::test;

namespace {

// Sets up an engine with a text display and the component under test on one object. on_done stays
// unset unless a test assigns it, so many tests judge the outcome by the display.
class HotPatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_log_to_stderr(false);
        m_engine.register_scene("s", [](Engine&) {});
        m_engine.load_scene_now("s");
        auto& o = m_engine.create_object("Settor");
        m_text = &o.add_component<Text>("");
        m_settor = &o.add_component<VersionSettor>();
        m_settor->text = m_text;
        // The process id keeps test processes running side by side apart; leftovers under a reused
        // id are cleared on the next line.
        m_src = m_data.path().parent_path() / ("reef-patch-src-" + std::to_string(::getpid()));
        fs::remove_all(m_src);
    }
    void TearDown() override
    {
        fs::remove_all(m_src);
        set_log_to_stderr(true);
    }

    std::string P() const { return m_data.str() + "/Version"; }
    // The inner archive's place after the swap, as the status text shows it.
    std::string inner() const { return P() + "/lib_" + bootstrap_abi() + "_libnucore.so.zip"; }

    // Content files plus inner archives for the given ABIs, each holding
    // `inner_files`; stored where the update routine leaves it. Returns its digest.
    std::string make_patch(std::vector<std::string> const& abis,
                           std::vector<std::pair<std::string, std::string>> const& inner_files)
    {
        // The source tree is not emptied between calls, so a second call within one test would
        // still find the first call's files here.
        fs::path outer = m_src / "outer";
        write_file(outer / "notes.txt", "notes");
        write_file(outer / "res/a.txt", "a");
        for (auto const& abi : abis) {
            fs::path in = m_src / ("inner-" + abi);
            for (auto const& [name, content] : inner_files)
                write_file(in / name, content);
            pack(in, outer / ("lib_" + abi + "_libnucore.so.zip"));
        }
        fs::path zip = m_data.path() / "hw_hot_update23.zip";
        pack(outer, zip);
        auto bytes = read_file(zip);
        // Digest of the file as stored, hence of the same bytes the routine reads and checks.
        return sha256_hex({reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()});
    }

    // Runs the preparation to its end.
    std::string prepare(std::optional<std::string> digest)
    {
        m_settor->patch_sha256 = std::move(digest);
        m_settor->OnClickSetVersion();
        // The routine count falling to zero marks the end for success and failure alike.
        EXPECT_TRUE(run_until(m_engine, [&] { return m_engine.routine_count() == 0; }));
        return m_text->text();
    }

    // Declared before the engine and so destroyed after it: the directory is still there while the
    // components go.
    UpdateDataDir m_data{"hotpatch"};
    fs::path m_src;
    Engine m_engine;
    Text* m_text = nullptr;
    VersionSettor* m_settor = nullptr;
};

} // namespace

TEST_F(HotPatch, ReplacesVersionAndRegistersItWithoutRestartWhenNoNucore)
{
    // The file stands in a directory the new patch does not have, so it would survive if the
    // archive were unpacked over the old content instead of replacing it.
    write_file(P() + "/old/stale.txt", "from an earlier attempt");
    auto digest = make_patch({bootstrap_abi()}, {{"libnucore.so", "the core"}});

    // No "nucore" directory exists here, so the text ends with the registration and no restart
    // line follows.
    EXPECT_EQ(prepare(digest), "\r\n" + P() + "\r\n" + inner() + "\r\n  use_data_dir完毕");
    EXPECT_FALSE(fs::exists(P() + "/old"));
    EXPECT_EQ(read_file(P() + "/notes.txt"), "notes");
    EXPECT_EQ(read_file(P() + "/res/a.txt"), "a");
    EXPECT_EQ(read_file(P() + "/libnucore.so"), "the core");
    EXPECT_EQ(bootstrap_registered(), P());
}

TEST_F(HotPatch, DigestMustMatchBeforeAnythingIsUnpacked)
{
    auto digest = make_patch({bootstrap_abi()}, {{"libnucore.so", "the core"}});
    std::string wrong = digest;
    // Changes one digit and keeps the text 64 hex digits long, so the refusal can only come from
    // the comparison and not from the format check.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // Covers an absent digest, an empty one, a well-formed wrong one, and lengths of 63 and 65.
    // The accepted case has to stay last: it leaves a Version directory behind, while the refused
    // cases expect none.
    struct Case {
        std::optional<std::string> digest;
        bool used;
    } cases[] = {
        {std::nullopt, false},         {"", false},           {wrong, false},
        {digest.substr(0, 63), false}, {digest + "0", false}, {upper, true},
    };
    for (auto const& c : cases) {
        m_text->set_text("");
        prepare(c.digest);
        bool unpacked = fs::exists(P() + "/notes.txt");
        EXPECT_EQ(unpacked, c.used) << c.digest.value_or("(absent)");
        if (!c.used) {
            EXPECT_EQ(m_text->text(), "\r\n" + P());
            EXPECT_FALSE(fs::exists(P()));
            EXPECT_EQ(bootstrap_registered(), "");
        }
    }
}

TEST_F(HotPatch, StopsEarlyWithoutArchiveOrInnerArchiveForThisAbi)
{
    // No stored archive: only the patch directory is shown.
    EXPECT_EQ(prepare(std::string(64, '0')), "\r\n" + P());

    // Only another ABI's inner archive: not a patch for this device, nothing placed.
    std::string other = bootstrap_abi() == "x86_64" ? "arm64-v8a" : "x86_64";
    auto digest = make_patch({other}, {{"libnucore.so", "not for us"}});
    m_text->set_text("");
    // The inner path is shown only after the swap, so its absence from the text shows that the
    // routine stopped before it.
    EXPECT_EQ(prepare(digest), "\r\n" + P());
    EXPECT_FALSE(fs::exists(P()));
    EXPECT_FALSE(fs::exists(P() + ".new"));
    EXPECT_EQ(bootstrap_registered(), "");
}

// The digest matches and the inner archive for this ABI exists, so the routine gets as far as
// registration, and there the library turns the directory down for lack of a core.
TEST_F(HotPatch, RefusalOfTheLibraryIsShownAndNothingRestarts)
{
    // With this directory present a successful registration would delete it and relaunch; that it
    // is still there at the end shows that branch was not taken.
    fs::create_directories(m_data.path() / "nucore");
    auto digest = make_patch({bootstrap_abi()}, {{"readme.txt", "an inner archive without a core"}});
    std::string text = prepare(digest);
    // The failure text follows the inner path without a line break, because that append adds none.
    std::string head = "\r\n" + P() + "\r\n" + inner() + "use failed. path:" + inner() + ", error:";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size()), "no core in " + P() + ": libnucore.so is missing");
    EXPECT_TRUE(fs::exists(m_data.path() / "nucore"));
}

TEST_F(HotPatch, CorruptArchiveEndsTheRoutineWithAnErrorLine)
{
    write_file(m_data.path() / "hw_hot_update23.zip", "PK\x03\x04 this is not really an archive");
    auto bytes = read_file(m_data.path() / "hw_hot_update23.zip");
    std::vector<std::string> errors;
    {
        reef::test::LogCapture log;
        prepare(sha256_hex({reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()}));
        errors = log.lines(LogLevel::error);
    }
    EXPECT_EQ(m_text->text(), "\r\n" + P());
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(bootstrap_registered(), "");
}

TEST_F(HotPatch, DeleteDirectoryRemovesTheTreeButNeverFollowsLinks)
{
    fs::path outside = m_src / "outside";
    write_file(outside / "keep.txt", "keep");
    fs::path tree = m_data.path() / "tree";
    write_file(tree / "a/b/c.txt", "c");
    write_file(tree / "ro.txt", "read-only");
    // Covers the step that adds the owner's write permission before a file is removed.
    fs::permissions(tree / "ro.txt", fs::perms::owner_read, fs::perm_options::replace);
    // One link to a directory and one to a file, both leading out of the tree: each link has to go
    // while keep.txt behind them stays.
    fs::create_directory_symlink(outside, tree / "a/link");
    fs::create_symlink(outside / "keep.txt", tree / "file_link");

    VersionSettor::DeleteDirectory(tree.string());
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

    // A missing tree is logged, not raised.
    EXPECT_NO_THROW(VersionSettor::DeleteDirectory((m_data.path() / "missing").string()));
}

TEST_F(HotPatch, AbiTextShowsTheLibrarysAnswer)
{
    auto& o = m_engine.create_object("Abi");
    auto& t = o.add_component<Text>("");
    o.add_component<RunningArchABIController>();
    m_engine.run_frames(1);
    EXPECT_EQ(t.text(), "ARCH_ABI: " + bootstrap_abi());
}

TEST_F(HotPatch, AFailedPreparationKeepsTheRegisteredPatch)
{
    // A patch in place and registered, as after an earlier update.
    auto digest = make_patch({bootstrap_abi()}, {{"libnucore.so", "the working core"}});
    prepare(digest);
    ASSERT_EQ(bootstrap_registered(), P());
    std::vector<std::pair<bool, std::string>> outcomes;
    // Assigned after the first, successful run, so only the three failures below are recorded.
    m_settor->on_done = [&](bool ok, std::string const& why) { outcomes.emplace_back(ok, why); };

    // The button again: no fresh digest, then no stored archive, then a corrupt one.
    prepare(std::nullopt);
    fs::remove(m_data.path() / "hw_hot_update23.zip");
    // The digest is the right one this time, so the missing archive is the only cause of failure.
    prepare(digest);
    write_file(m_data.path() / "hw_hot_update23.zip", "PK\x03\x04 not an archive");
    auto bad = read_file(m_data.path() / "hw_hot_update23.zip");
    // The matching digest takes this run past the check and into unpacking, the one failure of the
    // three that has a staging directory to clean up.
    prepare(sha256_hex({reinterpret_cast<std::uint8_t const*>(bad.data()), bad.size()}));

    ASSERT_EQ(outcomes.size(), 3u);
    for (auto const& [ok, why] : outcomes) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(read_file(P() + "/libnucore.so"), "the working core");
    EXPECT_EQ(bootstrap_registered(), P());
    EXPECT_FALSE(fs::exists(P() + ".new"));
}

TEST_F(HotPatch, APatchSetAsideBeforeIsNotAppliedAgain)
{
    auto digest = make_patch({bootstrap_abi()}, {{"libnucore.so", "a core that will not load"}});
    prepare(digest);
    ASSERT_EQ(bootstrap_registered(), P());
    // Calls the library's function directly to record the patch as unusable, without needing a
    // core that really fails to load.
    bootstrap_function<void (*)(char const*)>("bootstrap_set_aside")("its core does not load");
    EXPECT_EQ(Bootstrap::set_aside_reason(digest).value_or(""), "its core does not load");

    std::optional<std::string> why;
    // The optional separates three outcomes: unset means on_done was not called, an empty text
    // means success, and other text is the reason.
    m_settor->on_done = [&](bool ok, std::string const& w) { why = ok ? "" : w; };
    prepare(digest);
    // Setting the patch aside ended its registration, and the refused second run must not bring it
    // back, although the archive and its digest still match.
    EXPECT_EQ(bootstrap_registered(), "");
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("was set aside before (its core does not load)"), std::string::npos) << *why;
}
