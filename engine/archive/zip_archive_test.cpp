/*
 * Tests the archive reader against small ZIP files that libzip writes into a temporary directory.
 * The fixture builds one archive with a stored, a deflated and an empty entry and keeps it both as
 * a file and as bytes, so tests can open either or damage a copy. They cover whole reads, the size
 * bound, checksum failures, input that is no archive, and encryption.
 */
#include "engine/archive/zip_archive.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <zip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using namespace reef;

namespace {

// With `deflate` false the content lies unpacked in the archive, which the damage test needs to
// find it by searching.
struct Entry {
    std::string name;
    std::string content;
    bool deflate;
};

std::string bytes_of(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Written by libzip itself, so the reader meets what a real archive holds.
std::string make_archive(std::filesystem::path const& file, std::vector<Entry> const& entries)
{
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(za, nullptr) << code;
    for (Entry const& e : entries) {
        // The source borrows the content, which libzip reads when zip_close() writes the archive,
        // so `entries` must live until then.
        zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
        zip_int64_t const i = zip_file_add(za, e.name.c_str(), src, 0);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, hence EXPECT here.
        EXPECT_GE(i, 0) << e.name;
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The file is written by this close, so reading it back has to come after.
    EXPECT_EQ(zip_close(za), 0);
    return bytes_of(file);
}

// GoogleTest builds a new fixture for each test, so tests cannot disturb each other's files. The
// member order matters: the directory must exist before the file path, and the path and text
// before make_archive() uses them.
class ZipArchiveTest : public ::testing::Test {
protected:
    test::TempDir m_dir{"reef-zip-archive"};
    std::filesystem::path m_file = m_dir.path() / "a.zip";
    // 3004 bytes, nearly all alike, so deflate must make the entry smaller and the packed size can
    // be tested against the plain one.
    std::string const m_text = std::string(3000, 'x') + "tail";
    std::string const m_bytes = make_archive(
        m_file, {{"dir/stored.txt", "hello, stored", false}, {"deflated.txt", m_text, true}, {"empty", "", false}});
};

TEST_F(ZipArchiveTest, OpensFromFileAndMemoryAndReadsEveryEntryWhole)
{
    std::string error;
    ZipArchive from_file = ZipArchive::try_open_file(m_file, ZipCheck::consistency, error);
    ZipArchive from_memory = ZipArchive::try_open_bytes(m_bytes.data(), m_bytes.size(), ZipCheck::none, error);
    ASSERT_TRUE(from_file) << error;
    ASSERT_TRUE(from_memory) << error;
    // Both handles must behave alike. Indexes follow the order in which entries were added, 0 to
    // 2, so 3 is the first one past the end.
    for (ZipArchive* za : {&from_file, &from_memory}) {
        ASSERT_EQ(za->entry_count(), 3u);
        EXPECT_EQ(za->entry_name(0), "dir/stored.txt");
        EXPECT_EQ(za->entry_name(2), "empty");
        EXPECT_FALSE(za->entry_name(3));
        EXPECT_EQ(za->find("deflated.txt"), 1u);
        EXPECT_FALSE(za->find("missing"));
        auto const st = za->stat(1);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->size, m_text.size());
        ASSERT_TRUE(st->packed_size);
        EXPECT_LT(*st->packed_size, m_text.size());

        std::string text;
        std::vector<std::uint8_t> bytes;
        // The bound equals the size, 3004 against 3004, and must still be accepted.
        ZipRead r = za->read_entry(1, m_text.size(), text);
        EXPECT_TRUE(r) << r.text;
        EXPECT_EQ(text, m_text);
        r = za->read_entry(0, 1000, bytes);
        EXPECT_TRUE(r) << r.text;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello, stored");
        // A bound of 0 admits an empty entry, and `text`, still full from the read above, must
        // come back empty.
        r = za->read_entry(2, 0, text);
        EXPECT_TRUE(r) << r.text;
        EXPECT_EQ(text, "");
    }
}

TEST_F(ZipArchiveTest, AnEntryAboveTheBoundIsRefusedBeforeAnyByteIsRead)
{
    std::string error;
    ZipArchive za = ZipArchive::try_open_file(m_file, ZipCheck::none, error);
    ASSERT_TRUE(za) << error;
    std::string out = "untouched";
    // The bound is 3003 for an entry of 3004 bytes, one too few. The size is reported all the
    // same, so a caller can name it.
    ZipRead const r = za.read_entry(1, m_text.size() - 1, out);
    EXPECT_EQ(r.failure, ZipRead::Failure::too_large);
    EXPECT_EQ(r.size, m_text.size());
    EXPECT_EQ(out, "untouched");
    // There is no entry 99, so stat() fails and the bound is not even compared.
    EXPECT_EQ(za.read_entry(99, 1 << 20, out).failure, ZipRead::Failure::no_size);
}

TEST_F(ZipArchiveTest, DamagedDataFailsTheWholeReadAndTheStreamWithLibzipsText)
{
    // One byte of the stored entry changed: the directory still agrees with
    // the headers, only the CRC at the entry's end tells.
    std::string damaged = m_bytes;
    // The replacement has the same length, so every offset and size in the archive stays right.
    damaged[damaged.find("hello, stored")] = 'j';
    std::string error;
    ZipArchive za = ZipArchive::try_open_bytes(damaged.data(), damaged.size(), ZipCheck::consistency, error);
    ASSERT_TRUE(za) << error;

    std::string out;
    ZipRead const r = za.read_entry(0, 1000, out);
    EXPECT_EQ(r.failure, ZipRead::Failure::cannot_read);
    EXPECT_NE(r.text.find("CRC"), std::string::npos) << r.text;

    ZipEntryStream s = za.open_entry(0);
    ASSERT_TRUE(s) << za.error_text();
    char buffer[64];
    std::int64_t n = 0;
    // Reads until the end or a failure. The cap of 10 keeps a faulty stream from hanging the test;
    // 13 bytes fit the buffer in one read.
    for (int reads = 0; reads < 10 && (n = s.read_some(buffer, sizeof buffer)) > 0; ++reads) {
    }
    EXPECT_LT(n, 0);
    EXPECT_NE(s.error_text().find("CRC"), std::string::npos) << s.error_text();
}

TEST_F(ZipArchiveTest, WhatIsNoArchiveSaysWhyAndGivesAnEmptyHandle)
{
    // `what` labels a failed check, `open` makes the handle and fills in the error, and `says` is
    // a part of the text expected there.
    struct Case {
        char const* what;
        std::function<ZipArchive(std::string&)> open;
        char const* says;
    };
    std::string const not_zip = "plain text, no archive at all";
    // A ZIP file without a comment ends in a 22-byte record that locates the directory. Cutting 10
    // bytes breaks that record, so libzip no longer sees an archive.
    std::string const cut = m_bytes.substr(0, m_bytes.size() - 10);
    Case const cases[] = {
        {"missing file",
         [&](std::string& e) { return ZipArchive::try_open_file(m_dir.path() / "none.zip", ZipCheck::none, e); },
         "No such file"},
        {"text in memory",
         [&](std::string& e) { return ZipArchive::try_open_bytes(not_zip.data(), not_zip.size(), ZipCheck::none, e); },
         "Not a zip archive"},
        {"directory cut short",
         [&](std::string& e) { return ZipArchive::try_open_bytes(cut.data(), cut.size(), ZipCheck::consistency, e); },
         "Not a zip archive"},
    };
    for (Case const& c : cases) {
        std::string error;
        ZipArchive za = c.open(error);
        EXPECT_FALSE(za) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(ZipArchiveTest, AnEncryptedEntryOpensOnlyWithItsPassword)
{
    std::filesystem::path const file = m_dir.path() / "locked.zip";
    int code = 0;
    zip_t* w = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(w, nullptr);
    std::string const secret = "behind the password";
    zip_int64_t const i = zip_file_add(w, "s.txt", zip_source_buffer(w, secret.data(), secret.size(), 0), 0);
    // This fails where libzip was built without AES support, and the test stops here.
    ASSERT_EQ(zip_file_set_encryption(w, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "pw"), 0);
    ASSERT_EQ(zip_close(w), 0);

    std::string error;
    ZipArchive za = ZipArchive::try_open_file(file, ZipCheck::none, error);
    ASSERT_TRUE(za) << error;
    std::string out;
    EXPECT_EQ(za.read_entry(0, 100, out).failure, ZipRead::Failure::cannot_open);
    // The password applies to entries opened from now on, so the same handle can read what it was
    // refused a moment ago.
    ASSERT_TRUE(za.set_password("pw"));
    ZipRead const r = za.read_entry(0, 100, out);
    EXPECT_TRUE(r) << r.text;
    EXPECT_EQ(out, secret);
}

} // namespace
