/*
 * Reads a whole local file or one ZIP entry into a TransferResult. read_local_url chooses the
 * reader from the form of the URL, and both readers pass a small callback to read_all, which
 * enforces the plan's body limit, polls for cancellation and updates the received counter. A
 * failure returns a fresh result holding only the error text, so a body read partway is dropped.
 */
#include "engine/net/download_local.hpp"

#include "engine/archive/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace reef::detail {
namespace {

constexpr std::string_view file_prefix = "file://";
constexpr std::string_view jar_prefix = "jar:file://";

TransferResult failed(std::string text)
{
    TransferResult r;
    r.error = std::move(text);
    return r;
}

// Upper bound of a single read, so cancellation is polled and the counter moves at least once per
// MiB.
constexpr std::size_t chunk = 1 << 20;
// An archive's stated size is believed up to this much before any byte came.
constexpr std::size_t max_presized = 64u << 20;

enum class ReadEnd { done, failed, cancelled, too_large };

// Reads until read_some gives 0 (its end; libzip checks the CRC there):
// straight into a body made the expected size, then whatever comes beyond it
// (a file that grew, a size not known) through a small buffer. No extra copy
// of the expected bytes and no large buffer per read: a zero-filled 1 MiB
// buffer per file once cost more than reading a small file.
template <class ReadSome>
ReadEnd read_all(std::vector<std::uint8_t>& body, std::size_t expected, Transfer& t, ReadSome read_some)
{
    std::uint64_t const limit = t.plan().max_body_bytes;
    // Checked before the resize, so a size past the limit is refused without allocating it.
    if (expected > limit)
        return ReadEnd::too_large;
    body.resize(expected);
    std::size_t got = 0;
    std::uint8_t spill[16 << 10];
    for (;;) {
        if (t.cancelled())
            return ReadEnd::cancelled;
        // got never exceeds body.size(). With 10 bytes expected and 12 present, the first 10 land
        // in the body; then got equals its size, the other 2 go through spill and are appended,
        // and the two stay equal from there on.
        bool const into_body = got < body.size();
        std::uint8_t* const to = into_body ? body.data() + got : spill;
        std::size_t const room = into_body ? std::min(chunk, body.size() - got) : sizeof spill;
        std::int64_t const n = read_some(to, room);
        if (n < 0)
            return ReadEnd::failed;
        if (n == 0)
            break;
        // Tested before appending, and a body of exactly the limit passes: with a limit of 100 and
        // 90 read, 10 more are accepted and 11 are refused.
        if (got + static_cast<std::uint64_t>(n) > limit)
            return ReadEnd::too_large;
        if (!into_body)
            body.insert(body.end(), spill, spill + n);
        got += static_cast<std::size_t>(n);
        t.set_received(got);
    }
    // Cuts off the zero-filled tail when the source ended before its expected size.
    body.resize(got);
    return ReadEnd::done;
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TransferResult read_file(std::string const& path, Transfer& t)
{
    Fd const f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        return failed("cannot open file " + path + ": " + std::strerror(errno));
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return failed("cannot read file " + path + ": " + std::strerror(errno));
    // Opening a directory read-only succeeds, so it has to be caught here to get a clear message.
    if (S_ISDIR(st.st_mode))
        return failed("cannot read file " + path + ": it is a directory");
    std::size_t expected = 0;
    // A pipe or device has no useful st_size. Its total stays unset and everything goes through
    // the spill buffer.
    if (S_ISREG(st.st_mode)) {
        t.set_expected(st.st_size);
        expected = static_cast<std::size_t>(st.st_size);
    }
    TransferResult r;
    auto const end = read_all(r.body, expected, t, [&](std::uint8_t* to, std::size_t room) -> std::int64_t {
        for (;;) {
            ssize_t const n = ::read(f.fd, to, room);
            // A signal may interrupt the read before any data came; that is retried, not reported
            // as a failure.
            if (n >= 0 || errno != EINTR)
                return n;
        }
    });
    if (end == ReadEnd::cancelled)
        return failed("cancelled");
    if (end == ReadEnd::too_large)
        return failed("cannot read file " + path + ": " + body_limit_error(t.plan().max_body_bytes));
    // read_all returns straight after the failed read, so errno is still its own. A call added in
    // between could overwrite it.
    if (end == ReadEnd::failed)
        return failed("cannot read file " + path + ": " + std::strerror(errno));
    return r;
}

TransferResult read_zip_entry(std::string const& archive, std::string entry, Transfer& t)
{
    // The caller leaves the slash of "!/" on the name, while ZIP names have none: "/a/b.txt" is
    // looked up as "a/b.txt".
    while (!entry.empty() && entry.front() == '/')
        entry.erase(0, 1);
    std::string why;
    ZipArchive za = ZipArchive::try_open_file(archive, ZipCheck::none, why);
    if (!za)
        return failed("cannot open archive " + archive + ": " + why);
    auto const index = za.find(entry);
    auto const st = index ? za.stat(*index) : std::nullopt;
    if (!st)
        return failed("no entry " + entry + " in archive " + archive);
    ZipEntryStream zf = za.open_entry(*index);
    if (!zf)
        return failed("cannot open entry " + entry + " in archive " + archive + ": " + za.error_text());

    std::size_t expected = 0;
    // The counter gets the full stated size, but the buffer is capped. An entry stating 200 MiB
    // starts with a 64 MiB body and grows as bytes arrive, so a limit above 64 MiB is enforced by
    // the running check in read_all.
    if (st->size) {
        t.set_expected(static_cast<std::int64_t>(*st->size));
        expected = static_cast<std::size_t>(std::min<std::uint64_t>(*st->size, max_presized));
    }
    TransferResult r;
    auto const end = read_all(r.body, expected, t, [&](std::uint8_t* to, std::size_t room) -> std::int64_t {
        return zf.read_some(to, room);
    });
    if (end == ReadEnd::cancelled)
        return failed("cancelled");
    if (end == ReadEnd::too_large)
        return failed("cannot read entry " + entry + " in archive " + archive + ": " +
                      body_limit_error(t.plan().max_body_bytes));
    if (end == ReadEnd::failed)
        return failed("cannot read entry " + entry + " in archive " + archive + ": " + zf.error_text());
    return r;
}

} // namespace

bool is_local_url(std::string_view url) { return url.starts_with(file_prefix) || url.starts_with(jar_prefix); }

TransferResult read_local_url(std::string_view url, Transfer& t)
{
    if (url.starts_with(file_prefix))
        return read_file(std::string(url.substr(file_prefix.size())), t);
    std::string_view rest = url.substr(jar_prefix.size());
    // The first "!/" splits: "/x.zip!/b/c.txt" gives the archive "/x.zip" and the entry
    // "/b/c.txt". An archive path that itself contains "!/" is therefore split too early.
    auto bang = rest.find("!/");
    if (bang == std::string_view::npos)
        return read_file(std::string(rest), t);
    return read_zip_entry(std::string(rest.substr(0, bang)), std::string(rest.substr(bang + 1)), t);
}

} // namespace reef::detail
