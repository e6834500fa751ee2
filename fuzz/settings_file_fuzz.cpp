// The settings file lives in the data directory, where anything with the
// app's rights (or a damaged disk) can change it. Reading must never fail
// unsafely, and what it accepts must write out and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json_text.hpp"
#include "core/pf_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    auto const dict = pf::ini_text_to_dic(text);
    if (!dict)
        return 0;
    auto const back = pf::ini_text_to_dic(reef::dict_to_json(*dict, reef::InvalidUtf8::fail));
    if (!back || *back != *dict)
        std::abort();
    return 0;
}
