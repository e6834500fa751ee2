/*
 * Runs downloads end to end against a test server and against files made in a temporary directory.
 * Each test starts a Download and polls through drain_until, since a download becomes done only
 * when its completion runs from the main-thread queue; the results are then compared with known
 * bytes. Covered are progress, local files and archives, error statuses, redirects, form posts and
 * cancellation by dropping the object.
 */
#include "engine/net/download.hpp"

#include "engine/net/http_test_server.hpp"
#include "engine/net/http_transfer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <fstream>
#include <memory>
#include <vector>

namespace reef {
namespace {

using test::drain_until;

std::vector<std::uint8_t> bytes_of(std::string const& s) { return {s.begin(), s.end()}; }

void write_file(std::filesystem::path const& p, std::string const& content)
{
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the function returns.
    std::ofstream(p, std::ios::binary) << content;
}

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on and fails
// at its own checks.
void write_zip(std::filesystem::path const& p, std::vector<std::pair<std::string, std::string>> const& entries)
{
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (auto const& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(za), 0); // reads the buffers, so they must live until here
}

// An archive whose one stored entry has a byte changed after its CRC was taken.
void write_damaged_zip(std::filesystem::path const& p, std::string const& entry, std::string const& data)
{
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    zip_int64_t const i = zip_file_add(za, entry.c_str(), zip_source_buffer(za, data.data(), data.size(), 0), 0);
    ASSERT_GE(i, 0);
    // Stored without compression, so that the data appears literally in the archive and the search
    // below can find it.
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto const at = bytes.find(data);
    ASSERT_NE(at, std::string::npos);
    // Flips one bit and keeps the length: a leading "a" (0x61) becomes "A" (0x41). The archive
    // still opens and the entry reads in full, so only the CRC can reveal the change.
    bytes[at] ^= 0x20;
    write_file(p, bytes);
}

class HttpDownloadTest : public test::HttpsServerTest {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The download
    // is handed back even when it never finished, so the caller's checks still run.
    static std::shared_ptr<Download> wait(std::shared_ptr<Download> d)
    {
        EXPECT_TRUE(drain_until([&] { return d->done(); })) << d->url();
        return d;
    }
};

TEST_F(HttpDownloadTest, ProgressOfALargeFileRisesWhileInFlightAndEndsAtOne)
{
    std::size_t const size = 4u << 20;
    auto d = Download::get(s_server->url("/big?size=" + std::to_string(size)));
    std::vector<float> seen;
    ASSERT_TRUE(drain_until(
        [&] {
            // Sampled before done() is read, so the last sample is taken in the same call that
            // sees the download finished.
            seen.push_back(d->progress());
            return d->done();
        },
        60.0));
    EXPECT_EQ(d->error(), "");
    EXPECT_EQ(d->progress(), 1.0f);
    EXPECT_EQ(d->bytes_downloaded(), size);
    ASSERT_EQ(d->bytes().size(), size);
    // The server's data repeats every 65536 bytes and counts modulo 251 within a block. The
    // indexes take the first byte, both sides of a block edge (65535 gives 24, 65536 gives 0) and
    // the last byte, so a lost or shifted chunk would show up.
    for (std::size_t i : {std::size_t{0}, std::size_t{65535}, std::size_t{65536}, size - 1})
        EXPECT_EQ(d->bytes()[i], (i % 65536) % 251) << i;

    bool partial = false;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 0.0f);
        EXPECT_LE(seen[i], 1.0f);
        if (i > 0) {
            EXPECT_GE(seen[i], seen[i - 1]) << "progress went back at sample " << i;
        }
        // At least one sample must lie strictly between the ends; a counter that jumps from 0 to 1
        // would pass the checks above but not this one.
        partial = partial || (seen[i] > 0.0f && seen[i] < 1.0f);
    }
    EXPECT_TRUE(partial) << "no progress seen between 0 and 1 in " << seen.size() << " frames";
}

TEST_F(HttpDownloadTest, LocalFilesAndZipEntriesAreRead)
{
    test::TempDir tmp("reef-net");
    auto const& dir = tmp.path();
    write_file(dir / "plain.txt", "plain bytes");
    write_file(dir / "not-a-zip.apk", "definitely not a zip");
    // The explicit length 5 is needed because the data starts with a zero byte, where a plain C
    // string would end.
    write_zip(dir / "app.apk", {{"assets/bundle.bin", std::string("\x00\x01zip", 5)}, {"top.txt", "top"}});
    write_damaged_zip(dir / "damaged.apk", "top.txt", "a stored entry, damaged after its CRC was taken");
    std::string const d = dir.string();
    // A file that states no size (its bytes known only by reading it).
    std::ifstream cmdline_in("/proc/self/cmdline", std::ios::binary);
    // The download runs in this same process, so reading /proc/self/cmdline there must give these
    // same bytes.
    std::string const cmdline((std::istreambuf_iterator<char>(cmdline_in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(cmdline.empty());

    struct Case {
        std::string url;
        std::string bytes; // expected when ok
        bool ok;
    };
    std::vector<Case> const cases = {
        {"file://" + d + "/plain.txt", "plain bytes", true},
        {"jar:file://" + d + "/app.apk!/assets/bundle.bin", std::string("\x00\x01zip", 5), true},
        {"jar:file://" + d + "/app.apk!/top.txt", "top", true},
        {"jar:file://" + d + "/plain.txt", "plain bytes", true}, // no "!/": the file itself
        {"file://" + d + "/missing.txt", "", false},
        {"file://" + d, "", false}, // a directory
        {"jar:file://" + d + "/app.apk!/assets/missing.bin", "", false},
        {"jar:file://" + d + "/not-a-zip.apk!/top.txt", "", false},
        {"file:///proc/self/cmdline", cmdline, true},
    };
    for (auto const& c : cases) {
        auto dl = Download::get(c.url);
        EXPECT_FALSE(dl->done()); // only the main queue makes it done
        wait(dl);
        if (c.ok) {
            EXPECT_EQ(dl->error(), "") << c.url;
            EXPECT_EQ(dl->bytes(), bytes_of(c.bytes)) << c.url;
            EXPECT_EQ(dl->text(), c.bytes);
            EXPECT_EQ(dl->progress(), 1.0f);
        } else {
            EXPECT_TRUE(dl->has_error()) << c.url;
            EXPECT_TRUE(dl->bytes().empty()) << c.url;
            // A failed download must not look complete to code that watches only the progress.
            EXPECT_LT(dl->progress(), 1.0f) << c.url;
        }
    }

    // Every byte arrives before the CRC is checked at the entry's end.
    auto damaged = Download::get("jar:file://" + d + "/damaged.apk!/top.txt");
    wait(damaged);
    EXPECT_NE(damaged->error().find("CRC"), std::string::npos) << damaged->error();
    EXPECT_TRUE(damaged->bytes().empty());
}

TEST_F(HttpDownloadTest, ErrorStatusKeepsTheBytesAndNamesTheStatus)
{
    auto d = wait(Download::get(s_server->url("/status/404")));
    EXPECT_EQ(d->error(), "404 Not Found");
    EXPECT_EQ(d->text(), "missing");
    EXPECT_EQ(d->status(), 404);
}

TEST_F(HttpDownloadTest, ServerCannotRedirectIntoLocalFiles)
{
    // Were the redirect followed, the local file's content would turn up in bytes(), so both the
    // error and the empty body are checked.
    auto d = wait(Download::get(s_server->url("/redirect?to=file:///etc/hostname")));
    EXPECT_TRUE(d->has_error());
    EXPECT_TRUE(d->bytes().empty());
}

TEST_F(HttpDownloadTest, PostsAFormWithABinaryPart)
{
    Form form;
    form.add_field("uid", "42");
    form.add_binary("post", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 7});
    auto d = wait(Download::post(s_server->url("/echo"), form));
    ASSERT_EQ(d->error(), "");
    auto echo = nlohmann::json::parse(d->text());
    EXPECT_EQ(echo["method"], "POST");
    std::string type = echo["headers"]["content-type"];
    EXPECT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
    // The echo carries the body as two hex digits per byte, because the PNG signature starts with
    // 0x89, which is not valid UTF-8 for a JSON string. The loop turns "0d" back into the byte 13.
    std::string hex = echo["body_hex"];
    std::string body;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        body += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_NE(body.find("name=\"post\"; filename=\"post.png\"\r\nContent-Type: image/png"), std::string::npos);
    EXPECT_NE(body.find("name=\"uid\""), std::string::npos);
}

TEST_F(HttpDownloadTest, DroppedDownloadStopsAndNeverCompletes)
{
    auto d = Download::get(s_server->url("/big?size=" + std::to_string(64u << 20)));
    // Waits for the first byte so that the drop hits a transfer in full flow; 64 MiB leaves plenty
    // still to come.
    ASSERT_TRUE(drain_until([&] { return d->bytes_downloaded() > 0; }));
    std::weak_ptr<Download> w = d;
    d.reset();
    // Expiring at once shows that the running transfer holds no owning reference to the download.
    EXPECT_TRUE(w.expired());
    // The transfer itself ends a little later, on its own thread, so its count is polled and not
    // checked right away.
    EXPECT_TRUE(drain_until([] { return network_transfers_in_flight() == 0; }, 5.0));
}

} // namespace
} // namespace reef
