// The download object's round trip through the network thread and the
// main-thread queue, each case beside the plainest way of the same work
// (side_by_side.hpp): a small local file (the hand-off cost alone) against
// read(2) on the calling thread and against read(2) on a worker thread woken
// for it; a 16 MiB entry of a ZIP archive (bundles read from the package)
// against libzip reading it straight into one buffer; 64 small reads at once
// against the same 64 files read one after the other; multipart encoding of a
// 1 MiB binary part against a builder that checks the boundary with memmem
// and copies each piece into a buffer of the final size.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/net/download.hpp"
#include "engine/net/form.hpp"
#include "engine/net/http_transfer.hpp"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using reef::bench::side_by_side;

struct Files {
    fs::path dir;
    std::string small;
    std::string archive;
    std::string big_entry;

    Files()
    {
        std::string templ = (fs::temp_directory_path() / "reef-dl-bench-XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        small = (dir / "small.txt").string();
        std::ofstream(small) << "a small local file";
        archive = (dir / "app.apk").string();
        big_entry.resize(16u << 20);
        for (std::size_t i = 0; i < big_entry.size(); ++i)
            big_entry[i] = static_cast<char>((i * 7) % 253);
        int err = 0;
        zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        zip_source_t* src = zip_source_buffer(za, big_entry.data(), big_entry.size(), 0);
        zip_int64_t idx = zip_file_add(za, "assets/big.bin", src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
        zip_close(za);
    }
    ~Files()
    {
        reef::shutdown_network();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Files& files()
{
    static Files f;
    return f;
}

void wait_done(reef::Download const& d)
{
    while (!d.done()) {
        reef::run_main_queue();
        if (!d.done())
            std::this_thread::yield();
    }
}

// The limit's read: open, fstat, one read per chunk into a buffer of the
// file's size, close.
std::vector<std::uint8_t> plain_read(std::string const& path)
{
    std::vector<std::uint8_t> out;
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < out.size()) {
            ssize_t const n = ::read(fd, out.data() + got, out.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    if (fd >= 0)
        ::close(fd);
    return out;
}

// A thread that reads one file when woken, as the network thread does.
class PlainReader {
public:
    PlainReader() : m_thread([this] { run(); }) {}
    ~PlainReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    std::size_t read(std::string const& path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_path = &path;
            m_done = false;
        }
        m_wake.notify_one();
        while (!m_done.load(std::memory_order_acquire))
            std::this_thread::yield();
        return m_bytes.size();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_path; });
            if (m_stop)
                return;
            m_bytes = plain_read(*m_path);
            m_path = nullptr;
            m_done.store(true, std::memory_order_release);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string const* m_path = nullptr;
    bool m_stop = false;
    std::atomic<bool> m_done{false};
    std::vector<std::uint8_t> m_bytes;
    std::thread m_thread;
};

void BM_LocalFileRoundTrip(benchmark::State& state)
{
    std::string const url = "file://" + files().small;
    PlainReader reader;
    side_by_side(
        state, 1, 1.5,
        [&] {
            auto d = reef::Download::get(url);
            wait_done(*d);
            benchmark::DoNotOptimize(d->bytes().data());
        },
        // The goal is against a read on a woken thread, the floor of any
        // design that reads off the main thread; the inline read is for scale.
        [&] { benchmark::DoNotOptimize(reader.read(files().small)); }, "inline",
        [&] { benchmark::DoNotOptimize(plain_read(files().small)); });
}
BENCHMARK(BM_LocalFileRoundTrip)->UseManualTime();

std::size_t libzip_read(std::string const& archive, char const* entry)
{
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    zip_stat_t st;
    zip_stat_init(&st);
    std::size_t got = 0;
    if (za && zip_stat(za, entry, 0, &st) == 0) {
        std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[st.size]);
        if (zip_file_t* zf = zip_fopen(za, entry, 0)) {
            zip_int64_t const n = zip_fread(zf, buf.get(), st.size);
            got = n > 0 ? static_cast<std::size_t>(n) : 0;
            zip_fclose(zf);
        }
        benchmark::DoNotOptimize(buf.get());
    }
    if (za)
        zip_close(za);
    return got;
}

void BM_ZipEntry16MiB(benchmark::State& state)
{
    std::string const url = "jar:file://" + files().archive + "!/assets/big.bin";
    side_by_side(
        state, 1, 1.2,
        [&] {
            auto d = reef::Download::get(url);
            wait_done(*d);
            if (d->bytes().size() != files().big_entry.size())
                state.SkipWithError("short read");
        },
        [&] {
            if (libzip_read(files().archive, "assets/big.bin") != files().big_entry.size())
                state.SkipWithError("short read");
        });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().big_entry.size()));
}
BENCHMARK(BM_ZipEntry16MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SixtyFourAtOnce(benchmark::State& state)
{
    std::string const url = "file://" + files().small;
    side_by_side(
        state, 1, 2.0,
        [&] {
            std::vector<std::shared_ptr<reef::Download>> all;
            for (int i = 0; i < 64; ++i)
                all.push_back(reef::Download::get(url));
            for (auto& d : all)
                wait_done(*d);
        },
        [&] {
            for (int i = 0; i < 64; ++i)
                benchmark::DoNotOptimize(plain_read(files().small));
        });
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_SixtyFourAtOnce)->UseManualTime();

// The same bytes as Form::encode for one text field and one binary part, with
// the boundary checked against both.
std::string plain_multipart(std::string const& boundary, std::string const& value, std::vector<std::uint8_t> const& bin)
{
    if (::memmem(value.data(), value.size(), boundary.data(), boundary.size()) ||
        ::memmem(bin.data(), bin.size(), boundary.data(), boundary.size()))
        return {};
    std::string_view const pieces[] = {"--",
                                       boundary,
                                       "\r\nContent-Disposition: form-data; name=\"uid\"\r\n",
                                       "Content-Type: text/plain; charset=utf-8\r\n\r\n",
                                       value,
                                       "\r\n--",
                                       boundary,
                                       "\r\nContent-Disposition: form-data; name=\"post\"; filename=\"post.dat\"\r\n",
                                       "Content-Type: application/octet-stream\r\n\r\n",
                                       std::string_view(reinterpret_cast<char const*>(bin.data()), bin.size()),
                                       "\r\n--",
                                       boundary,
                                       "--\r\n"};
    std::size_t size = 0;
    for (auto p : pieces)
        size += p.size();
    std::string out;
    out.reserve(size);
    for (auto p : pieces)
        out.append(p);
    return out;
}

void BM_MultipartEncode1MiB(benchmark::State& state)
{
    reef::Form form;
    form.add_field("uid", "42");
    std::vector<std::uint8_t> const bin(1u << 20, 0x5A);
    form.add_binary("post", bin);
    auto const sample = form.encode();
    std::string const boundary = sample.content_type.substr(sample.content_type.find("boundary=") + 9);
    if (plain_multipart(boundary, "42", bin) != sample.data)
        state.SkipWithError("the plain builder's bytes differ");
    side_by_side(
        state, 1, 1.2, [&] { benchmark::DoNotOptimize(form.encode().data.data()); },
        [&] { benchmark::DoNotOptimize(plain_multipart(boundary, "42", bin).data()); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (1u << 20)));
}
BENCHMARK(BM_MultipartEncode1MiB)->UseManualTime();

} // namespace
BENCHMARK_MAIN();
