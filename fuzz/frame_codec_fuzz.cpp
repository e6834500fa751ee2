// A byte stream from the game server, cut into reads of fuzzed sizes. The
// cutter must give the frames that the rescanning rule gives; every frame
// goes through the session's decoders; a binary message that decodes with
// plain-ASCII texts must encode back to the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/act_send.hpp"
#include "net/frame_cutter.hpp"
#include "net/json_frame.hpp"

namespace {

std::vector<std::string> reference_cut(std::string& buffer)
{
    std::vector<std::string> out;
    for (std::size_t at; (at = buffer.find("|end|")) != std::string::npos;) {
        out.push_back(buffer.substr(0, at));
        buffer.erase(0, at + 5);
    }
    return out;
}

template <class M> bool ascii_texts(M const& m)
{
    bool ascii = true;
    reef::wire::for_each_field<M>([&](auto const& f) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m.*(f.member))>, std::string>)
            for (unsigned char c : m.*(f.member))
                ascii = ascii && c < 0x80;
    });
    return ascii;
}

void check_binary(std::string_view payload)
{
    (void)act_send::f_act_data(payload);
    if (payload.empty())
        return;
    auto const data = std::span{reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size()};
    auto const kind = reef::wire::make_message_of_kind(data[0]);
    if (!kind)
        return;
    std::size_t p = 1;
    auto const msg = act_send::f_byte_to_obj(data, reef::wire::class_name(*kind), p);
    if (!msg)
        return;
    if (p > data.size())
        std::abort();
    std::visit(
        [&](auto const& m) {
            if (!ascii_texts(m))
                return;
            auto const again = act_send::f_obj_to_byte(m);
            if (again.size() != p || std::memcmp(again.data(), data.data(), p) != 0)
                std::abort();
        },
        *msg);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Date-times come back through local time; with UTC they come back whole.
    setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The first byte picks the read size, so that frames and markers split
    // at every place across reads.
    if (size == 0)
        return 0;
    std::size_t const step = data[0] % 64 + 1;
    std::string_view const stream(reinterpret_cast<char const*>(data + 1), size - 1);

    reef::FrameCutter cutter;
    std::string reference;
    std::vector<std::string> expected;
    std::size_t seen = 0;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        auto const read = stream.substr(at, step);
        cutter.append(read);
        reference.append(read);
        for (auto& f : reference_cut(reference))
            expected.push_back(std::move(f));
        while (auto frame = cutter.next()) {
            if (seen >= expected.size() || *frame != expected[seen])
                std::abort();
            ++seen;
            if (reef::is_json_frame(*frame)) {
                reef::Dict d;
                std::string error;
                (void)reef::try_parse_json_frame(*frame, d, error);
            } else {
                check_binary(*frame);
            }
        }
        if (seen != expected.size() || cutter.pending() != reference)
            std::abort();
    }
    return 0;
}
