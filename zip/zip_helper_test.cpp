/*
 * Builds archives with libzip directly, runs the ZipHelper functions on them and compares the
 * directory trees that result. In the unpacking tests make_archive writes the input, unpack sends
 * it through the file or the memory entry point, and tree turns the target into a map that one
 * comparison can check. The packing tests go the other way: list_archive reads names and methods
 * back through libzip, so a mistake shared by ZipHelper's own packing and unpacking would still
 * show. Each test works under its own TempDir, and damage is made by flipping or cutting bytes of
 * an archive that was good.
 */
#include "zip/zip_helper.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates the missing parents first, so callers can pass nested names such as "dir/file.txt"
// straight away, and replaces a file that is already there.
void write_file(fs::path const& path, std::string const& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

using reef::test::read_file;

// The fixed seed gives the same bytes on every run. Such bytes hardly deflate, so an entry made of
// them stays about as large in the archive as it is unpacked; DamagedArchivesRaise relies on that
// to aim its damage.
std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(gen());
    return out;
}

struct EntrySpec {
    std::string name; // a trailing "/" makes a directory entry
    std::string content;
    zip_int32_t method = ZIP_CM_DEFLATE;
    zip_uint16_t encryption = ZIP_EM_NONE;
    std::string password = {};
};

// Archives with exactly the names given, including the hostile ones that a
// well-behaved writer would never produce.
void make_archive(fs::path const& path, std::vector<EntrySpec> const& entries)
{
    // The ASSERT macros return from this helper only, which is why it returns void. After a
    // failure here the calling test still goes on, with a missing or incomplete archive.
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (EntrySpec const& e : entries) {
        zip_int64_t index;
        // A directory entry takes nothing but its name: content, method, encryption and password
        // of the spec are ignored.
        if (e.name.ends_with('/')) {
            index = zip_dir_add(za, e.name.c_str(), 0);
        } else {
            // libzip keeps a pointer to the content instead of copying it (the last 0 also means
            // it will not free it) and reads it in zip_close. The entries must therefore stay
            // alive and unchanged until then, which the caller's vector does.
            zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
            index = zip_file_add(za, e.name.c_str(), src, 0);
            ASSERT_GE(index, 0) << e.name;
            ASSERT_EQ(zip_set_file_compression(za, index, e.method, 0), 0);
            if (e.encryption != ZIP_EM_NONE) {
                ASSERT_EQ(zip_file_set_encryption(za, index, e.encryption, e.password.c_str()), 0);
            }
        }
        ASSERT_GE(index, 0) << e.name;
    }
    // Packing, encrypting and writing happen here, so errors in the content or the path surface at
    // this call and not in the loop above.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// The defaulted comparison lets EXPECT_EQ check a whole listing, in order, against a literal
// vector.
struct EntryInfo {
    std::string name;
    zip_uint16_t method;
    bool operator==(EntryInfo const&) const = default;
};

std::vector<EntryInfo> list_archive(fs::path const& path)
{
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    // EXPECT and not ASSERT, because ASSERT cannot return from a function with a result; the null
    // check below ends the call instead. The caller then sees an empty list together with the
    // recorded failure.
    EXPECT_NE(za, nullptr) << path;
    std::vector<EntryInfo> out;
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        // st.name points into memory owned by za, so it has to be copied into the string before
        // zip_discard.
        out.push_back({st.name, st.comp_method});
    }
    zip_discard(za);
    return out;
}

// Every regular file under root, relative path → content.
std::map<std::string, std::string> tree(fs::path const& root)
{
    // Directories do not appear in the result, so tests that care about them check them
    // separately. A link to a file does appear, with the content it points to. A leftover
    // temporary file would be an extra key and break the comparison. A root that does not exist
    // throws.
    std::map<std::string, std::string> out;
    for (auto const& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            out[fs::relative(item.path(), root).string()] = read_file(item.path());
    return out;
}

class ZipHelperTest : public ::testing::Test {
protected:
    fs::path const& root() const { return m_root.path(); }

private:
    reef::test::TempDir m_root{"reef-zip"};
};

// The two ways into the unpacker; tests loop over both so that they must behave alike.
enum class Source { file, bytes };

// In the bytes case the string from read_file is a temporary that lives until UnZipBytes returns,
// long enough for a callee that works on the caller's bytes.
void unpack(Source source, fs::path const& archive, std::string const& target, std::string const& password = "",
            bool overWrite = true)
{
    if (source == Source::file)
        ZipHelper::UnZip(archive.string(), target, password, overWrite);
    else
        ZipHelper::UnZipBytes(read_file(archive), target, password, overWrite);
}

TEST_F(ZipHelperTest, UnpacksDirectoriesAndFilesFromFileAndMemory)
{
    auto const archive = root() / "in.zip";
    std::string const big = random_bytes(3 << 20, 1); // crosses the copy chunk
    make_archive(
        archive,
        {{"a/", ""}, {"a/b.txt", "bee"}, {"c.txt", "see"}, {"s/stored.bin", big, ZIP_CM_STORE}, {"empty/", ""}});
    for (Source source : {Source::file, Source::bytes}) {
        SCOPED_TRACE(source == Source::file ? "UnZip" : "UnZipBytes");
        // One target for each source, neither created beforehand: the second run cannot pass on
        // files left by the first, and UnZip has to make the directory itself.
        auto const target = root() / (source == Source::file ? "from_file" : "from_bytes");
        unpack(source, archive, target.string()); // no trailing "/"
        EXPECT_EQ(tree(target),
                  (std::map<std::string, std::string>{{"a/b.txt", "bee"}, {"c.txt", "see"}, {"s/stored.bin", big}}));
        EXPECT_TRUE(fs::is_directory(target / "empty"));
    }
}

TEST_F(ZipHelperTest, OverwriteFlagDecidesAboutExistingFiles)
{
    auto const archive = root() / "in.zip";
    make_archive(archive, {{"a/b.txt", "new b"}, {"c.txt", "new c"}});
    auto const target = root() / "t";
    write_file(target / "c.txt", "old c");

    // The target is given with a trailing "/" here and without one further down; both spellings
    // must lead to the same place.
    ZipHelper::UnZip(archive.string(), target.string() + "/", "", false);
    EXPECT_EQ(tree(target), (std::map<std::string, std::string>{{"a/b.txt", "new b"}, {"c.txt", "old c"}}));

    // A replaced file keeps its mode; a link at an entry's name is replaced,
    // not written through.
    write_file(target / "a/b.txt", "old b");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // that did not carry the mode over would be noticed.
    fs::permissions(target / "a/b.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file(root() / "elsewhere.txt", "not ours");
    fs::remove(target / "c.txt");
    fs::create_symlink(root() / "elsewhere.txt", target / "c.txt");
    ZipHelper::UnZip(archive.string(), target.string(), "", true);
    EXPECT_EQ(tree(target), (std::map<std::string, std::string>{{"a/b.txt", "new b"}, {"c.txt", "new c"}}));
    EXPECT_EQ(fs::status(target / "a/b.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The tree comparison cannot tell these cases apart, since it reads through links: writing
    // "new c" through the link would also have given c.txt that content. Only the link check and
    // the untouched elsewhere.txt prove the replacement.
    EXPECT_FALSE(fs::is_symlink(target / "c.txt"));
    EXPECT_EQ(read_file(root() / "elsewhere.txt"), "not ours");
}

TEST_F(ZipHelperTest, EntriesThatWouldLeaveTheTargetAreSkipped)
{
    auto const archive = root() / "in.zip";
    // Two levels below root, so that an escaping entry lands where tree(root()) sees it:
    // "a/../../y" would become t/y. "a/..b" is the counterexample, as ".." counts only as a whole
    // component.
    auto const target = root() / "t" / "target";
    auto const outside = root() / "outside";
    make_archive(archive, {{"../x", "1"},
                           {"a/../../y", "2"},
                           {"../up/", ""},
                           {(outside / "abs").string(), "3"},
                           {"..\\w", "4"},
                           {"a\\..\\..\\v", "5"},
                           {"C:/z", "6"},
                           {"..", "7"},
                           {"a/..b", "kept"},
                           {"ok.txt", "kept"}});
    for (Source source : {Source::file, Source::bytes})
        unpack(source, archive, target.string());

    // The archive itself lies under root and so belongs to the expected tree.
    std::map<std::string, std::string> expected{
        {"in.zip", read_file(archive)}, {"t/target/a/..b", "kept"}, {"t/target/ok.txt", "kept"}};
    EXPECT_EQ(tree(root()), expected);
    // The map holds no directories, so one made for "../up/" or for the absolute name would go
    // unnoticed without these two checks.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(root() / "t" / "up"));
}

TEST_F(ZipHelperTest, EmptyTargetMeansCurrentDirectory)
{
    auto const archive = root() / "in.zip";
    make_archive(archive, {{"a/b.txt", "bee"}, {"c.txt", "see"}});
    auto const cwd = root() / "cwd";
    fs::create_directories(cwd);
    auto const saved = fs::current_path();
    // The current directory belongs to the whole process, so it is put back before anything else
    // runs.
    fs::current_path(cwd);
    ZipHelper::UnZip(archive.string(), "", "", true);
    fs::current_path(saved);
    EXPECT_EQ(tree(cwd), (std::map<std::string, std::string>{{"a/b.txt", "bee"}, {"c.txt", "see"}}));
}

TEST_F(ZipHelperTest, MissingSourceRaisesFileNotExist)
{
    auto const missing = (root() / "nope.txt").string();
    auto const archive = root() / "out.zip";
    // Runs one call that must raise FileNotFoundError with the full path in its text; an exception
    // of another type passes through and fails the test. The archive must not exist afterwards, so
    // packing has to notice the missing source before it creates its output.
    auto expect_not_found = [&](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (ZipHelper::FileNotFoundError const& e) {
            EXPECT_EQ(std::string(e.what()), "file not exist: " + missing);
        }
        EXPECT_FALSE(fs::exists(archive));
    };
    expect_not_found([&] { ZipHelper::ZipFile(missing, "n.txt", archive.string(), 5); });
    expect_not_found([&] { ZipHelper::ZipFile(missing, archive.string()); });
    expect_not_found([&] { ZipHelper::UnZip(missing, root().string(), "", true); });
}

TEST_F(ZipHelperTest, DamagedArchivesRaise)
{
    auto const good = root() / "good.zip";
    std::string const text = "stored content that the CRC protects";
    make_archive(good, {{"first.txt", "fine"}, {"s.txt", text, ZIP_CM_STORE}, {"d.txt", random_bytes(50000, 2)}});
    std::string const bytes = read_file(good);

    std::string crc_broken = bytes;
    // The entry is stored, so its text can be found as it is in the archive. Flipping one bit
    // turns the "r" of "stored" into "R": sizes and structure still fit, and only the checksum can
    // tell.
    crc_broken[crc_broken.find(text) + 3] ^= 0x20;
    std::string deflate_broken = bytes;
    // d.txt takes up nearly all of the archive, about 50000 bytes against a few hundred for the
    // rest, so the middle falls inside its packed data. The XOR value is not zero, so all 64 bytes
    // change.
    for (std::size_t i = 0; i < 64; ++i)
        deflate_broken[bytes.size() / 2 + i] ^= 0x5a;

    // Half the archive has lost the directory at its end. The second case drops just one byte,
    // which leaves the 22-byte end record incomplete.
    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"cut before the end record", bytes.substr(0, bytes.size() - 1)},
        {"stored data changed", crc_broken},
        {"deflated data changed", deflate_broken},
        {"not an archive", "just some text, no archive here"},
        {"empty", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const file = root() / "bad.zip";
        write_file(file, c.bytes);
        for (Source source : {Source::file, Source::bytes})
            EXPECT_THROW(unpack(source, file, (root() / "out").string()), ZipHelper::ZipError);
    }
}

// Unpacks in a child whose files may not grow past `limit` bytes, so that
// writing a larger entry fails as on a full disk; true when it raised.
bool unzip_fails_with_file_limit(fs::path const& archive, fs::path const& target, rlim_t limit)
{
    // Limits belong to a process and a lowered hard limit cannot normally be raised again, so a
    // child takes it and the test process keeps its own.
    pid_t const child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child, and the unpacker sees an ordinary write error.
        rlimit const small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The child leaves through _exit in both cases, so it neither runs the parent's
        // destructors and exit handlers nor flushes output buffers copied by fork. Status 0 means
        // the call raised, 1 that it succeeded.
        try {
            ZipHelper::UnZip(archive.string(), target.string(), "", true);
        } catch (std::exception const&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    // A failed fork (-1), a failed wait and a child killed by a signal all count as false, so a
    // crash is not taken for a proper error.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ZipHelperTest, FailedEntryKeepsEarlierFilesAndOldContent)
{
    std::string const text = "stored content that the CRC protects";
    std::string deflatable;
    // The numbers run 0, 7919, 15838 and so on, wrapping at 100003, so the lines deflate but not
    // down to almost nothing. About 10500 lines of some 19 bytes reach the 200000.
    for (int i = 0; deflatable.size() < 200000; ++i)
        deflatable += "line " + std::to_string(i * 7919 % 100003) + " of text\n";
    auto const good = root() / "good.zip";
    make_archive(good, {{"first.txt", "fine"}, {"s.txt", text, ZIP_CM_STORE}, {"d/d.txt", deflatable}});
    std::string const bytes = read_file(good);
    std::string crc_broken = bytes;
    crc_broken[crc_broken.find(text) + 3] ^= 0x20;
    std::string deflate_broken = bytes;
    // The first match of the name is in the entry's own header, ahead of its data; the central
    // directory with the second copy comes last. The damage starts 5000 bytes further on, so the
    // packed data must be longer than about 5100 bytes for it to hit this entry.
    for (std::size_t i = 0; i < 64; ++i)
        deflate_broken[bytes.find("d/d.txt") + 5000 + i] ^= 0x5a;

    struct Case {
        char const* what;
        std::string archive;
        std::map<std::string, std::string> fresh; // what an empty target holds afterwards
    } const cases[] = {
        {"stored data changed", crc_broken, {{"first.txt", "fine"}}},
        {"deflated data changed", deflate_broken, {{"first.txt", "fine"}, {"s.txt", text}}},
    };
    // Over an existing tree every file that failed keeps its old content, and
    // no temporary file is left beside it.
    std::map<std::string, std::string> const old{{"first.txt", "old 1"}, {"s.txt", "old s"}, {"d/d.txt", "old d"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const archive = root() / "bad.zip";
        write_file(archive, c.archive);
        for (Source source : {Source::file, Source::bytes}) {
            auto const fresh = root() / "fresh";
            fs::remove_all(fresh);
            EXPECT_THROW(unpack(source, archive, fresh.string()), ZipHelper::ZipError);
            EXPECT_EQ(tree(fresh), c.fresh);

            auto const existing = root() / "existing";
            fs::remove_all(existing);
            for (auto const& [name, content] : old)
                write_file(existing / name, content);
            EXPECT_THROW(unpack(source, archive, existing.string()), ZipHelper::ZipError);
            // The old tree overlaid with the entries finished before the damage. When s.txt is
            // broken, first.txt becomes "fine" while s.txt keeps "old s" and d/d.txt, never
            // reached, keeps "old d".
            auto expected = old;
            for (auto const& [name, content] : c.fresh)
                expected[name] = content;
            EXPECT_EQ(tree(existing), expected);
        }
    }

    // A write that fails (the file size limit standing in for a full disk)
    // leaves the same: d.txt is the only entry past the limit.
    auto const existing = root() / "existing";
    fs::remove_all(existing);
    for (auto const& [name, content] : old)
        write_file(existing / name, content);
    EXPECT_TRUE(unzip_fails_with_file_limit(good, existing, 100000));
    EXPECT_EQ(tree(existing),
              (std::map<std::string, std::string>{{"first.txt", "fine"}, {"s.txt", text}, {"d/d.txt", "old d"}}));
}

TEST_F(ZipHelperTest, PasswordOpensEncryptedEntries)
{
    for (zip_uint16_t method : {ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256}) {
        SCOPED_TRACE(method);
        auto const archive = root() / "secret.zip";
        make_archive(archive, {{"secret.txt", "the plan", ZIP_CM_DEFLATE, method, "pa55"}});
        auto const target = root() / "t";
        fs::remove_all(target);
        // A file at the entry's name shows whether a refused password touches it; the directory is
        // emptied first so the second method does not start from the first one's result.
        write_file(target / "secret.txt", "keep");

        // Covers no password as well as a wrong one. The traditional encryption checks a password
        // against only a byte or two, so a wrong one may get past that check and fail later, on
        // the data; the old content has to survive that too.
        for (std::string const wrong : {"", "wrong"}) {
            EXPECT_THROW(ZipHelper::UnZip(archive.string(), target.string(), wrong, true), ZipHelper::ZipError);
            // A refused entry must not cost the existing file its content.
            EXPECT_EQ(read_file(target / "secret.txt"), "keep");
        }
        ZipHelper::UnZipBytes(read_file(archive), target.string(), "pa55", true);
        EXPECT_EQ(read_file(target / "secret.txt"), "the plan");
    }
}

TEST_F(ZipHelperTest, ReadsPasswordArchiveMadeByInfoZip)
{
    // The shell's status is nonzero when the command is not found, and the test is then skipped
    // rather than failed.
    if (std::system("command -v zip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the zip command is not installed";
    auto const src = root() / "src";
    write_file(src / "dir/file.txt", "made elsewhere");
    auto const archive = root() / "infozip.zip";
    // The cd makes the stored names start at "dir" instead of carrying the temporary path.
    std::string const cmd = "cd '" + src.string() + "' && zip -q -r -P s3cret '" + archive.string() + "' dir";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    auto const target = root() / "t";
    EXPECT_THROW(ZipHelper::UnZip(archive.string(), target.string(), "", true), ZipHelper::ZipError);
    ZipHelper::UnZip(archive.string(), target.string(), "s3cret", true);
    EXPECT_EQ(tree(target), (std::map<std::string, std::string>{{"dir/file.txt", "made elsewhere"}}));
}

TEST_F(ZipHelperTest, PackedTreeUnpacksByteForByte)
{
    auto const src = root() / "src";
    std::map<std::string, std::string> const files{
        {"top.txt", "top"},
        {"empty.txt", ""},
        {"a/b.txt", std::string(100000, 'b')},
        {"a/deep/c.bin", random_bytes((3 << 20) + 17, 3)},
    };
    for (auto const& [name, content] : files)
        write_file(src / name, content);
    fs::create_directories(src / "emptydir");
    fs::create_directories(src / "a/hollow");

    auto const archive = root() / "tree.zip";
    ZipHelper::ZipFileDirectory(src.string(), archive.string());

    std::set<std::string> names;
    // Collected in a set because the order in which a directory is walked is not specified.
    for (EntryInfo const& e : list_archive(archive))
        names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"top.txt", "empty.txt", "a/b.txt", "a/deep/c.bin"}));

    auto const target = root() / "out";
    fs::create_directories(target);
    ZipHelper::UnZip(archive.string(), target.string(), "", false);
    EXPECT_EQ(tree(target), files);
    EXPECT_FALSE(fs::exists(target / "emptydir"));
}

TEST_F(ZipHelperTest, EmptyTreeGivesAnEmptyArchive)
{
    fs::create_directories(root() / "src/only_dirs");
    auto const archive = root() / "empty.zip";
    write_file(archive, "previous content");
    ZipHelper::ZipFileDirectory((root() / "src").string(), archive.string());
    // list_archive records a failure when the file is missing or is no archive, so this also
    // proves that the old text was replaced by a real archive with no entries.
    EXPECT_TRUE(list_archive(archive).empty());
    fs::create_directories(root() / "out");
    ZipHelper::UnZip(archive.string(), (root() / "out").string(), "", true);
    EXPECT_TRUE(tree(root() / "out").empty());
}

TEST_F(ZipHelperTest, ZipFileNamesAndCompressesTheSingleEntry)
{
    auto const source = root() / "dir" / "src.txt";
    // One repeated byte packs to a few dozen bytes, far beyond the default ratio of 200, but 20000
    // bytes are below ratio_floor (1 MiB), so unpacking must accept it.
    std::string const content(20000, 'z');
    write_file(source, content);

    struct Case {
        int level;
        zip_uint16_t method;
    } const cases[] = {{0, ZIP_CM_STORE}, {1, ZIP_CM_DEFLATE}, {9, ZIP_CM_DEFLATE}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        auto const archive = root() / "one.zip";
        ZipHelper::ZipFile(source.string(), "inner/name.txt", archive.string(), c.level);
        EXPECT_EQ(list_archive(archive), (std::vector<EntryInfo>{{"inner/name.txt", c.method}}));
        // Without this, a file left by the previous level could hide an entry that was not
        // unpacked.
        fs::remove_all(root() / "out");
        ZipHelper::UnZip(archive.string(), (root() / "out").string(), "", true);
        EXPECT_EQ(read_file(root() / "out/inner/name.txt"), content);
    }
    // The nearest values outside 0 to 9. The level has to be refused before the archive is
    // created, since bad.zip must not exist afterwards.
    for (int level : {-1, 10})
        EXPECT_THROW(ZipHelper::ZipFile(source.string(), "x", (root() / "bad.zip").string(), level),
                     std::invalid_argument);
    EXPECT_FALSE(fs::exists(root() / "bad.zip"));

    // The two-argument form names the entry after the file and replaces
    // whatever was at the archive path.
    auto const archive = root() / "own.zip";
    write_file(archive, "not an archive yet");
    ZipHelper::ZipFile(source.string(), archive.string());
    EXPECT_EQ(list_archive(archive), (std::vector<EntryInfo>{{"src.txt", ZIP_CM_DEFLATE}}));
    ZipHelper::UnZip(archive.string(), (root() / "own").string(), "", true);
    EXPECT_EQ(read_file(root() / "own/src.txt"), content);
}

} // namespace
