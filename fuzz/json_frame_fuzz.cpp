// JSON frames come from the game server. Parsing must never build a tree or
// fail unsafely; whatever parses must write out and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/json_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    reef::Dict d;
    std::string error;
    if (!reef::try_parse_json_frame(text, d, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    reef::Dict back;
    if (!reef::try_parse_json_frame(reef::to_json_text(d), back, error) || back != d)
        std::abort();
    return 0;
}
