// The escape decoders, Base64 and the cutters take texts from outside. Besides
// not crashing, the encoders must round-trip through their decoders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/pf_text.hpp"
#include "util/utf16.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    // What the text reads as once malformed UTF-8 is replaced.
    std::string const readable = reef::to_utf8(reef::to_utf16(text));

    // Compared with readable, not with text: decoding replaces malformed bytes, so a lone 0xFF
    // could never come back as itself.
    if (pf::DecodeBase64("UTF-8", pf::Base64Encode(text)) != readable)
        std::abort();
    if (pf::ASCIIToChinese(pf::toUrlcode(text)) != readable)
        std::abort();

    std::string rejoined;
    // The flag puts the comma before every piece but the first. "a,,b" must give "a", "" and "b"
    // to join up again; a splitter that dropped empty pieces would abort here.
    bool first = true;
    for (auto const& piece : pf::SplitStr(text, ",")) {
        if (!first)
            rejoined += ",";
        rejoined += piece;
        first = false;
    }
    if (rejoined != text)
        std::abort();

    (void)pf::ASCIIToChinese(text);
    (void)pf::ASCIIToChinese1(text);
    (void)pf::UnicodeToGB2312(text);
    // Only these two exception types count as a refusal; another type would leave the function and
    // end the run.
    try {
        (void)pf::UnicodeToChinese(text);
    } catch (reef::NumberFormatError const&) {
    } catch (reef::NumberOverflowError const&) {
    }
    try {
        (void)pf::DecodeBase64("UTF-16LE", text);
    } catch (reef::Base64FormatError const&) {
    }
    (void)pf::TrimPK(text);
    (void)pf::PKtoPKV(text);
    (void)pf::SplitStr(text, u'(', u')');
    (void)pf::SplitStr(text, u',', u'(', u')', u';');
    (void)pf::ChooseStr(text);
    (void)pf::f_get_new_pass(text);
    (void)pf::PickStr(text, "[", true, "]", true);
    (void)pf::DeleteStr(text, "[", true, "]", true);
    std::size_t const half = text.size() / 2;
    // The cut goes by bytes and may split a character, but the limit is counted in UTF-16 units: a
    // first half of "é" is two bytes and one unit, so only -1, 0 and 1 pass.
    auto const units = static_cast<std::int32_t>(reef::to_utf16(text.substr(0, half)).size());
    std::int32_t const at = pf::DescIndexOf(text.substr(0, half), text.substr(half));
    if (at < -1 || at > units)
        std::abort();
    return 0;
}
