/*
 * Runs the exported functions against a real store in a temporary directory. Each test builds
 * patch directories holding a dummy core file, registers them and plays several app starts in one
 * process by setting the data directory again, which clears the running serial while the files
 * stay. The results are read back through the same functions, and in one test from the store's own
 * file.
 */
#include "bootstrap/bootstrap.h"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every string the library returns is released with free, as its callers do.
std::optional<std::string> take(char* s)
{
    // NULL becomes nullopt, so EXPECT_FALSE(use(dir)) reads as "no error" and
    // EXPECT_FALSE(begin()) as "the installed core".
    if (!s)
        return std::nullopt;
    std::string out(s);
    std::free(s);
    return out;
}

// Gives each test its own data directory, and wraps the C functions so that no returned string
// leaks.
class Bootstrap : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_data);
        new_process();
    }

    // What a fresh start of the app sees: the store on disk, nothing in memory.
    void new_process() { ASSERT_FALSE(take(bootstrap_set_app_data_dir(m_data.c_str()))); }

    // The file only has to exist under this name: bootstrap checks for a regular file and does not
    // load it.
    fs::path patch_dir(fs::path const& dir)
    {
        fs::create_directories(dir);
        std::ofstream(dir / "libnucore.so") << "core";
        return dir;
    }
    std::optional<std::string> use(fs::path const& dir) { return take(use_data_dir(dir.c_str(), "")); }
    std::optional<std::string> begin(std::optional<std::string>* reason = nullptr)
    {
        // Both strings are taken even when the caller wants no reason, so that both are freed.
        char* why = nullptr;
        auto dir = take(bootstrap_begin_start(&why));
        auto r = take(why);
        if (reason)
            *reason = r;
        return dir;
    }
    std::optional<std::string> registered() { return take(bootstrap_registered_dir()); }

    // Must stay the first of the three paths: members are initialised in the order they are
    // declared, and m_root and m_data are built from it.
    reef::test::TempDir m_tmp{"reef-bootstrap"};
    fs::path const m_root = m_tmp.path();
    fs::path const m_data = m_root / "data";
};

} // namespace

TEST_F(Bootstrap, ArchAbiIsAnAndroidName)
{
    auto abi = take(get_arch_abi());
    ASSERT_TRUE(abi);
    EXPECT_TRUE(*abi == "arm64-v8a" || *abi == "armeabi-v7a" || *abi == "x86_64" || *abi == "x86") << *abi;
}

TEST_F(Bootstrap, UseDataDirRefusesWhatCannotBeAPatch)
{
    // Holds a core, as do "nucore" and the data directory itself, so these cases can be refused
    // only for where they lie.
    auto outside = patch_dir(m_root / "outside");
    std::ofstream(m_data / "plain_file") << "x";
    fs::create_directories(m_data / "empty");
    fs::create_directory_symlink(outside, m_data / "link_out");
    patch_dir(m_data / "nucore");
    std::ofstream(m_data / "libnucore.so") << "core";

    struct Case {
        fs::path dir;
        char const* error_part;
    } cases[] = {
        {"", "no directory given"},
        {m_data / "missing", "does not exist"},
        {m_data / "plain_file", "not a directory"},
        {outside, "outside the app's data directory"},
        {m_data / ".." / "outside", "outside the app's data directory"},
        {m_data / "link_out", "outside the app's data directory"},
        {m_data, "outside the app's data directory"},
        {m_data / "nucore", "launcher's own directory"},
        {m_data / "empty", "libnucore.so is missing"},
    };
    for (auto const& c : cases) {
        auto error = use(c.dir);
        ASSERT_TRUE(error) << c.dir;
        EXPECT_NE(error->find(c.error_part), std::string::npos) << c.dir << ": " << *error;
    }
    // None of the refusals may leave a record behind, so a start still gets the installed core.
    EXPECT_FALSE(registered());
    EXPECT_FALSE(begin());
}

TEST_F(Bootstrap, RegistrationOutlivesTheProcessAndPicksTheCore)
{
    auto dir = patch_dir(m_data / "Version");
    EXPECT_FALSE(use(dir));
    new_process();
    // The canonical path is expected because use_data_dir stores the resolved directory, which
    // differs when the temporary directory is reached through a link.
    EXPECT_EQ(registered(), fs::canonical(dir).string());
    std::optional<std::string> reason;
    EXPECT_EQ(begin(&reason), fs::canonical(dir).string());
    EXPECT_FALSE(reason);
}

TEST_F(Bootstrap, TrialEndsAfterTwoStartsThatNeverReachTheHall)
{
    auto dir = patch_dir(m_data / "Version");
    ASSERT_FALSE(use(dir));
    // These starts raise the stored count to 1 and then 2; both still run the patch, and only the
    // third below is refused.
    for (int start = 1; start <= 2; ++start) {
        new_process();
        EXPECT_TRUE(begin()) << start;
    }
    new_process();
    std::optional<std::string> reason;
    EXPECT_FALSE(begin(&reason));
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("started 2 times without reaching the hall"), std::string::npos) << *reason;
    EXPECT_FALSE(registered());
    std::ifstream aside(m_data / "bootstrap" / "set_aside");
    std::string record((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_NE(record.find("reason=" + *reason), std::string::npos) << record;
    // The patch's files stay; only the registration goes.
    EXPECT_TRUE(fs::exists(dir / "libnucore.so"));
}

TEST_F(Bootstrap, HealthyMarkKeepsOnlyThePatchThisProcessStarted)
{
    auto dir = patch_dir(m_data / "Version");

    // Marked by a process running the installed core: still on trial.
    ASSERT_FALSE(use(dir));
    // No begin came before this, so the running serial is 0 and the mark does nothing.
    bootstrap_mark_healthy();
    new_process();
    ASSERT_TRUE(begin());
    // Registered again while running it: the new registration is not this run's.
    ASSERT_FALSE(use(dir));
    bootstrap_mark_healthy();
    // The second registration began again at zero starts, so both of these are allowed and use up
    // its trial.
    for (int start = 1; start <= 2; ++start) {
        new_process();
        ASSERT_TRUE(begin());
    }
    // Belongs to the last start above, whose serial matches the record. Without it the next begin
    // would find two starts and set the patch aside; five more show that the count no longer
    // matters.
    bootstrap_mark_healthy();
    for (int start = 1; start <= 5; ++start) {
        new_process();
        EXPECT_EQ(begin(), fs::canonical(dir).string()) << start;
    }
}

TEST_F(Bootstrap, MissingOrUnloadableCoreIsSetAside)
{
    auto dir = patch_dir(m_data / "Version");
    ASSERT_FALSE(use(dir));
    fs::remove(dir / "libnucore.so");
    std::optional<std::string> reason;
    EXPECT_FALSE(begin(&reason));
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("libnucore.so is missing"), std::string::npos) << *reason;

    // Restores the core and registers again: a patch set aside earlier is not barred from a new
    // registration.
    patch_dir(dir);
    ASSERT_FALSE(use(dir));
    ASSERT_TRUE(begin());
    bootstrap_set_aside("its core does not load");
    EXPECT_FALSE(registered());
    new_process();
    EXPECT_FALSE(begin());
}
