// Number and date readers take texts from the servers. Besides not crashing,
// whatever they accept must survive a round trip through the text formats.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/pf_dates.hpp"
#include "util/pf_numbers.hpp"
#include "util/text_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);

    if (auto d = reef::try_parse_double(text); d && !std::isnan(*d)) {
        auto back = reef::try_parse_double(reef::format_double(*d));
        if (!back || *back != *d)
            std::abort();
    }
    (void)reef::try_parse_int32(text);

    if (auto t = reef::parse_date_time(text)) {
        auto back = reef::parse_date_time(reef::format_date_time_ymd(*t, 7));
        if (!back || back->ticks != t->ticks)
            std::abort();
    }
    (void)pf::TrimTime1(text);
    (void)pf::TrimTime2(text);
    return 0;
}
