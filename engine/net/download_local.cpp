#include "engine/net/download_local.hpp"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace reef::detail {
namespace {

constexpr std::string_view file_prefix = "file://";
constexpr std::string_view jar_prefix = "jar:file://";
constexpr std::size_t chunk = 1 << 20;

TransferResult failed(std::string text)
{
    TransferResult r;
    r.error = std::move(text);
    return r;
}

TransferResult read_file(std::string const& path, Transfer& t)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return failed("cannot read file " + path + ": it is a directory");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return failed("cannot open file " + path + ": " + std::strerror(errno));
    TransferResult r;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        long size = std::ftell(f.get());
        if (size >= 0) {
            t.set_expected(size);
            r.body.reserve(static_cast<std::size_t>(size));
        }
        std::fseek(f.get(), 0, SEEK_SET);
    }
    std::vector<std::uint8_t> buf(chunk);
    for (;;) {
        if (t.cancelled())
            return failed("cancelled");
        std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
        r.body.insert(r.body.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        t.set_received(r.body.size());
        if (n < buf.size())
            break;
    }
    if (std::ferror(f.get()))
        return failed("cannot read file " + path + ": " + std::strerror(errno));
    return r;
}

TransferResult read_zip_entry(std::string const& archive, std::string entry, Transfer& t)
{
    while (!entry.empty() && entry.front() == '/')
        entry.erase(0, 1);
    int zerr = 0;
    std::unique_ptr<zip_t, int (*)(zip_t*)> za(zip_open(archive.c_str(), ZIP_RDONLY, &zerr), &zip_close);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        std::string text = "cannot open archive " + archive + ": " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return failed(std::move(text));
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za.get(), entry.c_str(), 0, &st) != 0)
        return failed("no entry " + entry + " in archive " + archive);
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> zf(zip_fopen(za.get(), entry.c_str(), 0), &zip_fclose);
    if (!zf)
        return failed("cannot open entry " + entry + " in archive " + archive + ": " + zip_strerror(za.get()));

    TransferResult r;
    if (st.valid & ZIP_STAT_SIZE) {
        t.set_expected(static_cast<std::int64_t>(st.size));
        r.body.reserve(static_cast<std::size_t>(st.size));
    }
    std::vector<std::uint8_t> buf(chunk);
    for (;;) {
        if (t.cancelled())
            return failed("cancelled");
        zip_int64_t n = zip_fread(zf.get(), buf.data(), buf.size());
        if (n < 0)
            return failed("cannot read entry " + entry + " in archive " + archive + ": " + zip_file_strerror(zf.get()));
        if (n == 0)
            break;
        r.body.insert(r.body.end(), buf.begin(), buf.begin() + n);
        t.set_received(r.body.size());
    }
    return r;
}

} // namespace

bool is_local_url(std::string_view url) { return url.starts_with(file_prefix) || url.starts_with(jar_prefix); }

TransferResult read_local_url(std::string_view url, Transfer& t)
{
    if (url.starts_with(file_prefix))
        return read_file(std::string(url.substr(file_prefix.size())), t);
    std::string_view rest = url.substr(jar_prefix.size());
    auto bang = rest.find("!/");
    if (bang == std::string_view::npos)
        return read_file(std::string(rest), t);
    return read_zip_entry(std::string(rest.substr(0, bang)), std::string(rest.substr(bang + 1)), t);
}

} // namespace reef::detail
