// Unpacking a ~60 MiB archive of ~2,000 files (deflated text and stored
// random data in nested folders) with ZipHelper, beside Info-ZIP's unzip on
// the same archive in the same iteration. The reported time is ZipHelper's;
// the counters give unzip's time, the ratio of the two and the limit the
// ratio must stay within, the same for every case: into an empty folder and
// over the files of an earlier run alike.
#include "zip/zip_helper.hpp"
#include "zip/zip_writer.hpp"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Builds one archive on first use and keeps it for the whole process, both as a file and as bytes
// in memory. Three benchmarks share one routine that unpacks it in-process and through a spawned
// unzip, each side into its own folder, and sums the seconds of both. Folder clearing happens
// between the timed parts, so it never counts. A failed unzip ends the run with an error instead
// of a ratio. The child process inherits this program's environment through the variable below.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Highest ratio of our time to unzip's: 300 ms against 400 ms just meets it. It is only reported
// as a counter; nothing here fails when it is exceeded.
constexpr double limit = 0.75;

std::string text_content(std::mt19937& gen, std::size_t size)
{
    static char const* const words[] = {"fish", "net",  "coin",  "shot",  "reef",    "wave",  "gold",
                                        "boss", "seat", "table", "lucky", "jackpot", "bubble"};
    std::string out;
    // One round adds at most 14 characters (a 7-letter word, a space, 5 digits, a separator) and
    // starts below size, so 16 spare bytes rule out a reallocation.
    out.reserve(size + 16);
    while (out.size() < size) {
        out += words[gen() % std::size(words)];
        out += ' ';
        out += std::to_string(gen() % 100000);
        out += (gen() % 8 == 0) ? '\n' : ' ';
    }
    out.resize(size);
    return out;
}

std::string random_content(std::mt19937& gen, std::size_t size)
{
    std::string out(size, '\0');
    // Fills whole 4-byte groups only; the last size % 4 bytes stay zero, so a size of 4098 ends in
    // two zero bytes.
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        auto const v = gen();
        std::memcpy(&out[i], &v, 4);
    }
    return out;
}

struct Corpus {
    fs::path dir;
    fs::path archive;
    std::string bytes;
    std::uintmax_t unpacked = 0;
    int files = 0;

    Corpus()
    {
        // The process id keeps benchmark runs going on at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("reef_zip_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        archive = dir / "corpus.zip";

        // A fixed seed gives the same names, sizes and contents on every run, so results can be
        // compared.
        std::mt19937 gen(20240601);
        reef::ZipWriter w(archive);
        for (int i = 0; i < 2000; ++i) {
            // 40 and 7 share no factor, so the files spread over 280 folders; i = 123 becomes
            // assets/group3/sub4/file123.bin.
            std::string const name = "assets/group" + std::to_string(i % 40) + "/sub" + std::to_string(i % 7) +
                                     "/file" + std::to_string(i) + (i % 2 ? ".bin" : ".txt");
            // A few large entries among many small and medium ones.
            std::size_t size = (i % 250 == 0) ? (2u << 20) : 4096 + gen() % 65536;
            // Multiples of 250 are even, so the eight large entries are all text, 3 MiB each once
            // lengthened by half.
            if (i % 2) {
                w.set_level(0);
                w.add_bytes(name, random_content(gen, size));
            } else {
                w.set_level(6);
                w.add_bytes(name, text_content(gen, size + size / 2));
            }
            // Must follow the sizes passed to add_bytes above, or the unpacked_MiB counter drifts
            // from the archive.
            unpacked += (i % 2) ? size : size + size / 2;
            ++files;
        }
        // The archive has to be finished before it is read back below.
        w.finish();
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~Corpus() { fs::remove_all(dir); }
};

Corpus& corpus()
{
    static Corpus c;
    return c;
}

bool run_unzip(fs::path const& archive, fs::path const& target)
{
    std::string a = archive.string(), t = target.string();
    // argv takes pointers to non-const char, so the options are local arrays. With -o unzip
    // overwrites without asking; a filled target would otherwise raise a prompt.
    char arg0[] = "unzip", q[] = "-q", o[] = "-o", d[] = "-d";
    char* argv[] = {arg0, q, o, a.data(), d, t.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    // Waiting makes the caller's timing cover the whole unpacking and leaves no zombie process.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void fresh(fs::path const& p)
{
    fs::remove_all(p);
    fs::create_directories(p);
}

enum class From { file, memory };
enum class Target { empty, filled };

void unzip_against_infozip(benchmark::State& state, From from, Target target)
{
    Corpus& c = corpus();
    fs::path const ours = c.dir / "ours";
    fs::path const theirs = c.dir / "theirs";
    using clock = std::chrono::steady_clock;
    double ours_total = 0, theirs_total = 0;
    bool ours_first = true;

    // A filled target holds the files of an earlier run, which both replace.
    fresh(ours);
    fresh(theirs);
    if (target == Target::filled) {
        ZipHelper::UnZip(c.archive.string(), ours.string(), "", true);
        run_unzip(c.archive, theirs);
    }
    for (auto _ : state) {
        if (target == Target::empty) {
            fresh(ours);
            fresh(theirs);
        }
        auto run_ours = [&] {
            auto const t0 = clock::now();
            if (from == From::file)
                ZipHelper::UnZip(c.archive.string(), ours.string(), "", true);
            else
                ZipHelper::UnZipBytes(c.bytes, ours.string(), "", true);
            return std::chrono::duration<double>(clock::now() - t0).count();
        };
        auto run_theirs = [&] {
            auto const t0 = clock::now();
            // No real duration is negative, so -1 can mark a failed run.
            if (!run_unzip(c.archive, theirs))
                return -1.0;
            return std::chrono::duration<double>(clock::now() - t0).count();
        };
        // Alternate the order so neither side always runs on a cache the
        // other has just warmed or filled with dirty pages.
        double a, b;
        if (ours_first) {
            a = run_ours();
            b = run_theirs();
        } else {
            b = run_theirs();
            a = run_ours();
        }
        ours_first = !ours_first;
        // Checked before anything is added, so a failed round enters neither total.
        if (b < 0) {
            state.SkipWithError("unzip (Info-ZIP) is not installed or failed");
            break;
        }
        state.SetIterationTime(a);
        ours_total += a;
        theirs_total += b;
    }
    // Stays zero when the first round fails, which would make the ratio divide by zero.
    if (theirs_total > 0) {
        auto const n = static_cast<double>(state.iterations());
        state.counters["unzip_ms"] = theirs_total / n * 1e3;
        state.counters["ratio"] = ours_total / theirs_total;
        state.counters["limit"] = limit;
        state.counters["files"] = c.files;
        state.counters["archive_MiB"] = static_cast<double>(c.bytes.size()) / (1 << 20);
        state.counters["unpacked_MiB"] = static_cast<double>(c.unpacked) / (1 << 20);
    }
}

void BM_UnZip_vs_unzip(benchmark::State& state) { unzip_against_infozip(state, From::file, Target::empty); }
void BM_UnZipBytes_vs_unzip(benchmark::State& state) { unzip_against_infozip(state, From::memory, Target::empty); }
void BM_UnZip_overwrite_vs_unzip(benchmark::State& state) { unzip_against_infozip(state, From::file, Target::filled); }

// With an even count each side goes first in four of the eight rounds.
BENCHMARK(BM_UnZip_vs_unzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_UnZipBytes_vs_unzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_UnZip_overwrite_vs_unzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
