// The download object's round trip through the network thread and the
// main-thread queue: a small local file (the hand-off cost alone), a 16 MiB
// entry of a ZIP archive (bundles read from the package), 64 small reads at
// once, and multipart encoding of a 1 MiB binary part.
#include <benchmark/benchmark.h>

#include "engine/net/download.hpp"
#include "engine/net/form.hpp"
#include "engine/net/http_transfer.hpp"
#include "engine/base/main_queue.hpp"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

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

void BM_LocalFileRoundTrip(benchmark::State& state)
{
    std::string const url = "file://" + files().small;
    for (auto _ : state) {
        auto d = reef::Download::get(url);
        wait_done(*d);
        benchmark::DoNotOptimize(d->bytes().data());
    }
}
BENCHMARK(BM_LocalFileRoundTrip)->UseRealTime();

void BM_ZipEntry16MiB(benchmark::State& state)
{
    std::string const url = "jar:file://" + files().archive + "!/assets/big.bin";
    for (auto _ : state) {
        auto d = reef::Download::get(url);
        wait_done(*d);
        if (d->bytes().size() != files().big_entry.size())
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().big_entry.size()));
}
BENCHMARK(BM_ZipEntry16MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SixtyFourAtOnce(benchmark::State& state)
{
    std::string const url = "file://" + files().small;
    for (auto _ : state) {
        std::vector<std::shared_ptr<reef::Download>> all;
        for (int i = 0; i < 64; ++i)
            all.push_back(reef::Download::get(url));
        for (auto& d : all)
            wait_done(*d);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_SixtyFourAtOnce)->UseRealTime();

void BM_MultipartEncode1MiB(benchmark::State& state)
{
    reef::Form form;
    form.add_field("uid", "42");
    form.add_binary("post", std::vector<std::uint8_t>(1u << 20, 0x5A));
    for (auto _ : state) {
        auto body = form.encode();
        benchmark::DoNotOptimize(body.data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (1u << 20)));
}
BENCHMARK(BM_MultipartEncode1MiB);

} // namespace
BENCHMARK_MAIN();
