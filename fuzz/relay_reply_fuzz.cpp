// Relay replies ("cookies~body") come from the relay server; the cookie part
// goes into the session, the body into the reply dictionary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/json_frame.hpp"
#include "net/relay_route.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    bool const is_return_dic = data[0] & 1;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    Link link;
    reef::Dict const d = relay_detail::reply_dictionary(text, is_return_dic, link);
    auto const tilde = text.find('~');
    if (tilde == std::string::npos) {
        if (d != reef::Dict{{"data", ""}} || !link.cookie.empty())
            std::abort();
        return 0;
    }
    // The body is the text between the first and second "~".
    std::string const body = text.substr(tilde + 1, text.find('~', tilde + 1) - tilde - 1);
    std::string const cookies = text.substr(0, tilde);
    reef::Dict parsed;
    std::string error;
    if (!cookies.empty() && !reef::try_parse_json_frame(cookies, parsed, error)) {
        if (d != reef::Dict{{"data", ""}, {"ret", "data json error"}} || !link.cookie.empty())
            std::abort();
        return 0;
    }
    if (link.cookie != parsed)
        std::abort();
    if (!is_return_dic && d != reef::Dict{{"data", body}})
        std::abort();
    return 0;
}
