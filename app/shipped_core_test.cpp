// What ships is code only: the core staged into a data directory and the one
// inside the hot patch archive carry no debug sections, and a crash inside
// the stripped core is still turned into function names through the debug
// file the build keeps beside it.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <elf.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using reef::test::read_file;
using reef::test::run_command;

std::string const binary_dir = REEF_BINARY_DIR;

struct Elf {
    std::vector<std::string> sections;
    std::string build_id; // hex
};

// Section names and the GNU build id of a 64-bit ELF file.
Elf read_elf(std::string const& data)
{
    Elf out;
    if (data.size() < sizeof(Elf64_Ehdr) || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0)
        return out;
    Elf64_Ehdr eh;
    std::memcpy(&eh, data.data(), sizeof eh);
    auto section = [&](std::size_t i) {
        Elf64_Shdr sh{};
        std::size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
        if (at + sizeof sh <= data.size())
            std::memcpy(&sh, data.data() + at, sizeof sh);
        return sh;
    };
    Elf64_Shdr const names = section(eh.e_shstrndx);
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr const sh = section(i);
        if (names.sh_offset + sh.sh_name >= data.size())
            continue;
        std::string name = data.c_str() + names.sh_offset + sh.sh_name;
        if (name == ".note.gnu.build-id" && sh.sh_offset + sh.sh_size <= data.size()) {
            Elf64_Nhdr nh;
            std::memcpy(&nh, data.data() + sh.sh_offset, sizeof nh);
            auto const* id = reinterpret_cast<unsigned char const*>(data.data() + sh.sh_offset + sizeof nh +
                                                                    ((nh.n_namesz + 3) & ~3u));
            for (std::size_t k = 0; k < nh.n_descsz; ++k) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", id[k]);
                out.build_id += hex;
            }
        }
        out.sections.push_back(std::move(name));
    }
    return out;
}

std::vector<std::string> debug_sections(Elf const& elf)
{
    std::vector<std::string> found;
    for (auto const& s : elf.sections)
        if (s.starts_with(".debug") || s.starts_with(".zdebug"))
            found.push_back(s);
    return found;
}

std::string read_entry(zip_t* z, zip_uint64_t index)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0)
        return {};
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f)
        return {};
    auto n = zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    data.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return data;
}

// Every libnucore.so that is an ELF file inside the inner per-ABI archives.
std::vector<std::string> patch_cores(std::string const& archive)
{
    std::vector<std::string> cores;
    int err = 0;
    zip_t* outer = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!outer)
        return cores;
    for (zip_int64_t i = 0; i < zip_get_num_entries(outer, 0); ++i) {
        std::string name = zip_get_name(outer, static_cast<zip_uint64_t>(i), 0);
        if (!name.ends_with("_libnucore.so.zip"))
            continue;
        std::string inner_bytes = read_entry(outer, static_cast<zip_uint64_t>(i));
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t* src = zip_source_buffer_create(inner_bytes.data(), inner_bytes.size(), 0, &ze);
        zip_t* inner = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
        if (!inner) {
            zip_source_free(src);
            continue;
        }
        zip_int64_t core = zip_name_locate(inner, "libnucore.so", 0);
        if (core >= 0) {
            std::string bytes = read_entry(inner, static_cast<zip_uint64_t>(core));
            if (bytes.starts_with(ELFMAG))
                cores.push_back(std::move(bytes));
        }
        zip_close(inner);
    }
    zip_close(outer);
    return cores;
}

} // namespace

TEST(ShippedCore, StagedAndPatchCoresCarryNoDebugSections)
{
    reef::test::TempDir tmp("reef-shipped");
    auto data = tmp.file("data");
    auto r = run_command(binary_dir + "/reef --fast --scene example --max-seconds 60 --data-dir " + data);
    ASSERT_EQ(r.code, 0) << r.out;
    Elf const staged = read_elf(read_file(data + "/nucore/libnucore.so"));
    ASSERT_FALSE(staged.sections.empty());
    EXPECT_EQ(debug_sections(staged), std::vector<std::string>{});
    EXPECT_FALSE(staged.build_id.empty());
    // Kept beside the installed core, for the same build.
    Elf const kept = read_elf(read_file(binary_dir + "/libnucore.so.debug"));
    EXPECT_FALSE(debug_sections(kept).empty());
    EXPECT_EQ(kept.build_id, staged.build_id);

    auto cores = patch_cores(binary_dir + "/patch/hw_hot_update23.zip");
    ASSERT_EQ(cores.size(), 1u);
    Elf const patched = read_elf(cores[0]);
    ASSERT_FALSE(patched.sections.empty());
    EXPECT_EQ(debug_sections(patched), std::vector<std::string>{});
}

TEST(ShippedCore, CrashInTheStrippedCoreIsNamedThroughTheDebugFile)
{
    // The staged copy is what runs; it lies away from the debug file.
    reef::test::TempDir tmp("reef-shipped");
    std::string const core = tmp.file("libnucore.so");
    std::filesystem::copy_file(binary_dir + "/libnucore.so", core);

    auto crash = run_command(binary_dir + "/app/crash_probe " + core);
    ASSERT_EQ(crash.code, 70) << crash.out;
    std::string offsets;
    std::istringstream lines(crash.out);
    for (std::string line; std::getline(lines, line);) {
        auto sp = line.find(' ');
        if (sp != std::string::npos && line.substr(sp + 1) == core)
            offsets += " " + line.substr(0, sp);
    }
    ASSERT_FALSE(offsets.empty()) << crash.out;

    // The shipped file alone cannot name the argument parser (it is not
    // exported); the kept debug file names it and its caller.
    auto bare = run_command("addr2line -f -C -e " + core + offsets);
    EXPECT_EQ(bare.out.find("parse"), std::string::npos) << bare.out;
    EXPECT_EQ(bare.out.find("host.cpp"), std::string::npos) << bare.out;
    auto named = run_command("addr2line -f -C -i -e " + binary_dir + "/libnucore.so.debug" + offsets);
    EXPECT_EQ(named.code, 0) << named.out;
    // Inlined into its caller in optimised builds, where only its bare name is
    // known; a frame of its own otherwise.
    bool parser = false;
    std::istringstream names(named.out);
    for (std::string line; std::getline(names, line);)
        parser = parser || line == "parse" || line.find("::parse(int, char**") != std::string::npos;
    EXPECT_TRUE(parser) << named.out;
    EXPECT_NE(named.out.find("reef::run_host(int, char**)"), std::string::npos) << named.out;
    EXPECT_NE(named.out.find("app/host.cpp:"), std::string::npos) << named.out;
}
