// HTTP replies come from the back end: the body becomes the reply dictionary.
// The first byte picks the flags; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/fun.hpp"
#include "net/json_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    bool const is_return_dic = data[0] & 1;
    fun_detail::Reply reply;
    reply.arrived = data[0] & 2;
    reply.body.assign(reinterpret_cast<char const*>(data) + 1, size - 1);
    reply.cookies.set("c", "v");
    Link link;
    reef::Dict const d = fun_detail::reply_dictionary(reply, is_return_dic, &link);
    if (!reply.arrived) {
        // No reply: the failure mark and nothing from the (absent) reply.
        if (d.value_or_empty("ret") != "data json error" || link.cookie.contains("c"))
            std::abort();
        return 0;
    }
    if (!link.cookie.contains("c"))
        std::abort();
    if (!is_return_dic) {
        if (d != reef::Dict{{"data", reply.body}})
            std::abort();
        return 0;
    }
    // Line breaks do not count; a body that is no flat JSON object stands as it came.
    std::string text;
    for (char c : reply.body)
        if (c != '\r' && c != '\n')
            text += c;
    reef::Dict parsed;
    std::string error;
    bool const ok = reef::try_parse_json_frame(text, parsed, error);
    if (ok ? d != parsed : d != reef::Dict{{"data", reply.body}, {"ret", "data json error"}})
        std::abort();
    return 0;
}
