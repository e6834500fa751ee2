/*
 * Walks an ELF file's own tables with plain file reads, so nothing in it is loaded or run. The ELF
 * header leads to the program headers, these to the dynamic table, and that to name offsets and a
 * string table from which the names are read. A failed read or a missing table gives an empty
 * list, not a partial one. The preload step opens what the list names, before the core itself is
 * opened.
 */
#include "launcher/needed_libraries.hpp"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

namespace reef::launcher {
namespace {

// A core is a few megabytes; its tables are read from this far at most.
constexpr std::uint64_t max_read = std::uint64_t{1} << 30;
constexpr std::size_t max_entries = 4096;
constexpr std::size_t max_name = 4096;

template <typename T> bool read_at(std::ifstream& in, std::uint64_t offset, T& out)
{
    // Also keeps the cast to the signed stream offset in range: an offset of all one bits would
    // turn negative.
    if (offset > max_read)
        return false;
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(&out), sizeof out);
    return static_cast<bool>(in);
}

// The file offset of a virtual address inside one of the loaded segments.
std::optional<std::uint64_t> offset_of(std::vector<Elf64_Phdr> const& loads, std::uint64_t address)
{
    // Bytes past p_filesz exist in memory but not in the file. With p_vaddr 0x2000, p_offset
    // 0x1000 and p_filesz 0x500, address 0x2100 gives 0x1100 and 0x2500 gives nothing.
    for (auto const& p : loads)
        if (address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz)
            return p.p_offset + (address - p.p_vaddr);
    return std::nullopt;
}

} // namespace

std::vector<std::string> needed_libraries(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr header{};
    // The entry size must match because the loop below strides by sizeof p.
    if (!read_at(in, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phnum > max_entries)
        return {};
    std::vector<Elf64_Phdr> loads;
    std::optional<Elf64_Phdr> dynamic;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr p{};
        if (!read_at(in, header.e_phoff + i * sizeof p, p))
            return {};
        if (p.p_type == PT_LOAD)
            loads.push_back(p);
        else if (p.p_type == PT_DYNAMIC)
            dynamic = p;
    }
    if (!dynamic)
        return {};
    std::vector<std::uint64_t> names;
    std::optional<std::uint64_t> strtab;
    // The table ends at DT_NULL; the segment's size and max_entries bound the walk when that is
    // absent.
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(dynamic->p_filesz / sizeof(Elf64_Dyn), max_entries); ++i) {
        Elf64_Dyn d{};
        if (!read_at(in, dynamic->p_offset + i * sizeof d, d))
            return {};
        if (d.d_tag == DT_NULL)
            break;
        // DT_NEEDED holds an offset into the string table, which may be listed later, so the names
        // are read after the loop. DT_STRTAB holds a virtual address and has to be mapped to a
        // file offset.
        if (d.d_tag == DT_NEEDED)
            names.push_back(d.d_un.d_val);
        else if (d.d_tag == DT_STRTAB)
            strtab = offset_of(loads, d.d_un.d_ptr);
    }
    if (!strtab)
        return {};
    std::vector<std::string> out;
    for (auto const at : names) {
        if (at > max_read)
            return {};
        in.clear();
        in.seekg(static_cast<std::streamoff>(*strtab + at));
        std::string name;
        if (!std::getline(in, name, '\0') || name.empty() || name.size() > max_name)
            return {};
        out.push_back(std::move(name));
    }
    return out;
}

void preload_needed_lazily(std::filesystem::path const& core)
{
    // The handles are not closed, so the libraries are still loaded when the core is opened.
    for (auto const& name : needed_libraries(core))
        if (name.find('/') == std::string::npos)
            ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

} // namespace reef::launcher
