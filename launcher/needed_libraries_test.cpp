/*
 * Checks the ELF reader and the lazy preload against two built libraries: the real core, and one
 * whose entry calls a function that nothing defines. The reader is run on the whole core, then on
 * damaged copies of it written to a temporary directory. The last test preloads the libraries of
 * the unbound core and then opens it, to show that lazy binding of the libraries does not excuse
 * the core's own missing symbol.
 */
#include "launcher/needed_libraries.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

using namespace reef::launcher;
using reef::test::TempDir;

namespace {

std::string const installed_core = REEF_BINARY_DIR "/libnucore.so";
std::string const unbound_core = REEF_BINARY_DIR "/launcher/liblauncher_unbound_core.so";

std::string bytes_of(std::string const& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool names(std::vector<std::string> const& list, std::string const& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

TEST(NeededLibraries, ReadsTheCoresNeededLibrariesInOrder)
{
    // The first check is an ASSERT because the order check below means nothing without SDL in the
    // list: a missing name gets the list's size as its position.
    auto const needed = needed_libraries(installed_core);
    ASSERT_TRUE(names(needed, "libSDL2-2.0.so.0"));
    EXPECT_TRUE(names(needed, "libpangocairo-1.0.so.0"));
    EXPECT_TRUE(names(needed, "libc.so.6"));
    // The linker lists the C library after what the core's own objects need.
    auto const at = [&](std::string const& n) { return std::find(needed.begin(), needed.end(), n) - needed.begin(); };
    EXPECT_LT(at("libSDL2-2.0.so.0"), at("libc.so.6"));
}

TEST(NeededLibraries, FilesThatDoNotReadAsAnElfObjectGiveNone)
{
    TempDir tmp("reef-needed");
    std::string const core = bytes_of(installed_core);
    ASSERT_GT(core.size(), 4096u);
    std::string flipped_class = core;
    // Byte 4 of the identification is the class. The rest of the file stays a valid 64-bit core,
    // so the class check alone must refuse it.
    flipped_class[4] = 1; // ELFCLASS32
    // 64 bytes is exactly the 64-bit ELF header: it reads whole, and the first program header then
    // fails to read.
    std::string no_tables = core.substr(0, 64);
    std::string wild_offsets = core;
    std::fill(wild_offsets.begin() + 32, wild_offsets.begin() + 40, '\xff'); // e_phoff
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"text", "not an ELF file"},
        {"header cut short", core.substr(0, 20)},
        {"header only", no_tables},
        {"32-bit class", flipped_class},
        {"program headers far past the end", wild_offsets},
        {"first page only", core.substr(0, 4096)},
    };
    // Each case overwrites the same file; trunc keeps a longer earlier case from leaving its tail
    // behind.
    for (auto const& c : cases) {
        std::string const file = tmp.str() + "/core.so";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_TRUE(needed_libraries(file).empty()) << c.name;
    }
    EXPECT_TRUE(needed_libraries(tmp.str() + "/missing.so").empty());
}

TEST(NeededLibraries, ACoreWithAnUnresolvedCallIsStillRefusedAfterItsLibrariesOpenedLazily)
{
    ASSERT_TRUE(names(needed_libraries(unbound_core), "libSDL2-2.0.so.0"));
    preload_needed_lazily(unbound_core);
    // RTLD_NOLOAD gives a handle only for a library that is already loaded, so this shows that the
    // preload opened it.
    EXPECT_NE(::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    // RTLD_NOW resolves the core's functions during the open, so the missing one fails here and
    // not at its first call.
    EXPECT_EQ(::dlopen(unbound_core.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
    // dlerror() clears the message it returns, so it is called once and the result kept.
    char const* error = ::dlerror();
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("reef_function_no_library_defines"), std::string::npos) << error;
}
