#pragma once
// The generic walkers over a message class's field list (game_messages.hpp):
// one per direction, shared by every class. A member's type decides its wire
// form: byte 1, 16-bit 2, 32-bit 4, float 4, double 8, date-time 8 (ticks
// from 1970), string a 16-bit byte count and the bytes; little-endian, no
// tags, no padding. The kind field `exe` always goes to byte 0 and is never
// read back (the caller starts at byte 1). Pure templates, any thread.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/json_text.hpp"
#include "engine/base/dict.hpp"
#include "util/date_time.hpp"
#include "util/float_text.hpp"
#include "util/pf_dates.hpp"
#include "util/text_format.hpp"

namespace reef::wire {

static_assert(std::endian::native == std::endian::little,
              "the wire is little-endian and fields are copied as they sit in memory");

template <class T>
inline constexpr bool is_scalar_field_v =
    std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t> ||
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_same_v<T, double>;

template <class T>
inline constexpr bool is_wire_field_v =
    is_scalar_field_v<T> || std::is_same_v<T, DateTime> || std::is_same_v<T, std::string>;

// A string's length field holds 16 bits; a longer text cannot be written.
inline constexpr std::size_t max_wire_string = 0xFFFF;

template <class C, class F> constexpr void for_each_field(F&& f)
{
    std::apply([&](auto const&... field) { (f(field), ...); }, C::fields());
}

template <class C, class T> constexpr bool is_kind_field(Field<C, T> const& f)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return f.member == &C::exe;
    else
        return false;
}

// Bytes the message takes on the wire, or 0 when it cannot be written.
template <class C> std::size_t encoded_size(C const& msg)
{
    std::size_t size = 1;
    bool ok = true;
    for_each_field<C>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(msg.*(f.member))>;
        static_assert(is_wire_field_v<T>, "a message field of a type the wire does not carry");
        if (is_kind_field(f))
            return;
        if constexpr (std::is_same_v<T, std::string>) {
            auto const n = (msg.*(f.member)).size();
            ok = ok && n <= max_wire_string;
            size += 2 + n;
        } else if constexpr (std::is_same_v<T, DateTime>) {
            size += 8;
        } else {
            size += sizeof(T);
        }
    });
    return ok ? size : 0;
}

// Writes exactly encoded_size(msg) bytes at out.
template <class C> void encode_into(C const& msg, std::uint8_t* out)
{
    std::uint8_t* at = out + 1;
    for_each_field<C>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(msg.*(f.member))>;
        auto const& v = msg.*(f.member);
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (is_kind_field(f)) {
                out[0] = v;
                return;
            }
        }
        if constexpr (std::is_same_v<T, std::string>) {
            // The length field counts the bytes that follow, never UTF-16
            // units: with any other count a reader of non-ASCII text would
            // lose its place for every later field.
            auto const n = static_cast<std::uint16_t>(v.size());
            std::memcpy(at, &n, 2);
            std::memcpy(at + 2, v.data(), v.size());
            at += 2 + v.size();
        } else if constexpr (std::is_same_v<T, DateTime>) {
            std::int64_t const ticks = pf::DateTimeToLong(v);
            std::memcpy(at, &ticks, 8);
            at += 8;
        } else {
            std::memcpy(at, &v, sizeof(T));
            at += sizeof(T);
        }
    });
}

// Wire bytes after the kind of a class whose fields are all numbers, or 0.
template <class C> constexpr std::size_t fixed_wire_size()
{
    std::size_t size = 0;
    bool fixed = true;
    for_each_field<C>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(std::declval<C&>().*(f.member))>;
        if constexpr (is_scalar_field_v<T>) {
            if (!is_kind_field(f))
                size += sizeof(T);
        } else {
            fixed = false;
        }
    });
    return fixed ? size : 0;
}

// Reads the fields after the kind from data at p. On failure answers false
// with p left at the field that could not be read.
template <class C> bool decode_fields(C& msg, std::span<std::uint8_t const> data, std::size_t& p)
{
    constexpr std::size_t fixed_size = fixed_wire_size<C>();
    if constexpr (fixed_size != 0) {
        // One length check for the whole message, and the place kept in a
        // local: a byte field's store could alias p and reload it.
        if (p <= data.size() && data.size() - p >= fixed_size) {
            std::uint8_t const* at = data.data() + p;
            for_each_field<C>([&](auto const& f) {
                using T = std::remove_cvref_t<decltype(msg.*(f.member))>;
                if (is_kind_field(f))
                    return;
                std::memcpy(&(msg.*(f.member)), at, sizeof(T));
                at += sizeof(T);
            });
            p += fixed_size;
            return true;
        }
    }
    bool ok = true;
    for_each_field<C>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(msg.*(f.member))>;
        if (!ok || is_kind_field(f))
            return;
        auto& v = msg.*(f.member);
        std::size_t const left = p <= data.size() ? data.size() - p : 0;
        if constexpr (std::is_same_v<T, std::string>) {
            std::uint16_t n = 0;
            if (left < 2) {
                ok = false;
                return;
            }
            std::memcpy(&n, data.data() + p, 2);
            p += 2;
            if (left - 2 < n) {
                ok = false;
                return;
            }
            // One character per byte: the byte's value is the code point.
            v.clear();
            v.reserve(n);
            for (std::uint8_t b : data.subspan(p, n)) {
                if (b < 0x80) {
                    v.push_back(static_cast<char>(b));
                } else {
                    v.push_back(static_cast<char>(0xC0 | (b >> 6)));
                    v.push_back(static_cast<char>(0x80 | (b & 0x3F)));
                }
            }
            p += n;
        } else if constexpr (std::is_same_v<T, DateTime>) {
            std::int64_t ticks = 0;
            if (left < 8) {
                ok = false;
                return;
            }
            std::memcpy(&ticks, data.data() + p, 8);
            try {
                v = pf::LongToDateTime(ticks);
            } catch (std::exception const&) {
                ok = false;
                return;
            }
            p += 8;
        } else {
            if (left < sizeof(T)) {
                ok = false;
                return;
            }
            std::memcpy(&v, data.data() + p, sizeof(T));
            p += sizeof(T);
        }
    });
    return ok;
}

enum class DateForm : std::uint8_t { general, ymd_millis };

// Room scalar_text writes into (bytes past the text's end too): any
// integer or double, and float_room.
inline constexpr std::size_t scalar_text_room = 32;
static_assert(scalar_text_room >= float_room);

// An integer's decimal text or a finite float's shortest text that reads
// back, at out (scalar_text_room of room); answers its length, or 0 for a
// float that is not finite (reef::format_float spells those). A plain
// length, not an optional: that went through the stack and stalled the read
// after it.
template <class T> std::size_t scalar_text(T v, char* out)
{
    char* end;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v))
            return 0;
        if constexpr (std::is_same_v<T, float>)
            end = put_shortest(out, out + scalar_text_room, v);
        else
            end = std::to_chars(out, out + scalar_text_room, v).ptr;
    } else {
        end = std::to_chars(out, out + scalar_text_room, v).ptr;
    }
    return static_cast<std::size_t>(end - out);
}

// Hands the field's text form to put(std::string_view) or, for texts made as
// strings, put(std::string&&): integers in decimal, floats as the shortest
// text that reads back (reef::format_float for the rest), date-times in the
// general form or, for the batch of new fish, with milliseconds.
template <class T, class Put> void field_text(T const& v, DateForm dates, Put&& put)
{
    if constexpr (std::is_same_v<T, std::string>) {
        put(std::string_view(v));
    } else if constexpr (std::is_same_v<T, DateTime>) {
        put(dates == DateForm::general ? format_date_time(v) : format_date_time_ymd(v, 3));
    } else {
        char buf[scalar_text_room];
        if (auto const n = scalar_text(v, buf))
            put(std::string_view(buf, n));
        else if constexpr (std::is_floating_point_v<T>)
            put(std::is_same_v<T, float> ? format_float(v) : format_double(v));
    }
}

// A field's or a class's name in bytes of its own, enough for
// Dict::append_short; fits is false for a longer name.
struct ShortName {
    char bytes[Dict::short_text_max + 1] = {};
    std::size_t size = 0;
    bool fits = false;
};

constexpr ShortName short_name(std::string_view name)
{
    ShortName s;
    if (name.size() > Dict::short_text_max)
        return s;
    for (std::size_t i = 0; i < name.size(); ++i)
        s.bytes[i] = name[i];
    s.size = name.size();
    s.fits = true;
    return s;
}

// The fixed parts of a flattened C, made once at compile time: the keys in
// field order and the class's name.
template <class C> struct FlatSkeleton {
    static constexpr auto keys = [] {
        std::array<ShortName, std::tuple_size_v<decltype(C::fields())>> k{};
        std::size_t i = 0;
        std::apply([&](auto const&... f) { ((k[i++] = short_name(f.name)), ...); }, C::fields());
        return k;
    }();
    static constexpr ShortName name = short_name(C::name);
};

// Replaces out with one entry per field in declaration order; the kind field
// reads as the class's name. Each entry is made once, key and value, with
// no key lookup (copying a prepared dictionary and then overwriting its
// values cost half the time of a flatten). Short keys and values (every key
// and number of 鱼爆炸) go through Dict::append_short, from FlatSkeleton and
// a stack buffer, without a copy of a runtime length.
template <class C> void flatten_into(C const& msg, Dict& out, DateForm dates = DateForm::general)
{
    using Skeleton = FlatSkeleton<C>;
    out.clear();
    out.reserve(Skeleton::keys.size());
    std::size_t i = 0;
    for_each_field<C>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(msg.*(f.member))>;
        ShortName const& key = Skeleton::keys[i++];
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (is_kind_field(f)) {
                if (key.fits && Skeleton::name.fits)
                    out.append_short(key.bytes, key.size, Skeleton::name.bytes, Skeleton::name.size);
                else
                    out.append_new(f.name, C::name);
                return;
            }
        }
        if constexpr (is_scalar_field_v<T>) {
            // Zeroed: the bytes past the text are read too.
            char buf[scalar_text_room] = {};
            auto const n = scalar_text(msg.*(f.member), buf);
            if (key.fits && n != 0 && n <= Dict::short_text_max) {
                out.append_short(key.bytes, key.size, buf, n);
                return;
            }
        }
        field_text(msg.*(f.member), dates,
                   [&](auto&& text) { out.append_new(f.name, std::forward<decltype(text)>(text)); });
    });
}

// Room put_flat_json needs for msg: per field its quoted name, a colon, a
// comma and the longest text its type can take.
template <class C> std::size_t max_flat_json_chars(C const& msg)
{
    std::size_t n = 2;
    for_each_field<C>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(msg.*(f.member))>;
        n += f.name.size() + 4;
        if constexpr (std::is_same_v<T, std::string>)
            n += max_json_string_chars((msg.*(f.member)).size());
        else if constexpr (std::is_same_v<T, DateTime>)
            n += 2 + max_date_time_ymd_chars;
        else
            n += 2 + std::max<std::size_t>(C::name.size(), 32);
    });
    return n;
}

// Writes the JSON object text of the flattened message at out, which has
// room for max_flat_json_chars(msg); answers its end. The same bytes as
// reef::to_json_text of flatten_into's result, without the dictionary in
// between. Field names and class names need no escaping.
template <class C> char* put_flat_json(C const& msg, char* out, DateForm dates = DateForm::general)
{
    // Each field works on a pointer of its own: stores through char* may
    // alias anything, so a pointer shared by reference would be reloaded
    // after every character.
    auto put = [](char* p, std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    };
    *out++ = '{';
    bool first = true;
    for_each_field<C>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(msg.*(f.member))>;
        char* p = out;
        if (!first)
            *p++ = ',';
        first = false;
        *p++ = '"';
        p = put(p, f.name);
        *p++ = '"';
        *p++ = ':';
        *p++ = '"';
        auto const& v = msg.*(f.member);
        if constexpr (std::is_same_v<T, std::string>) {
            p = put_json_string(p - 1, v);
            out = p;
            return;
        } else if constexpr (std::is_same_v<T, DateTime>) {
            // Digits, dashes, colons, a space and a point: nothing to escape.
            if (dates == DateForm::ymd_millis)
                p = put_date_time_ymd(p, v, 3);
            else
                p = put(p, format_date_time(v));
        } else {
            bool kind = false;
            if constexpr (std::is_same_v<T, std::uint8_t>)
                kind = is_kind_field(f);
            if (kind) {
                p = put(p, C::name);
            } else if (std::size_t const n = scalar_text(v, p)) {
                // Written in place, within the room counted for the field:
                // digits, a sign, a point or an exponent, nothing to escape.
                p += n;
            } else {
                field_text(v, dates, [&](std::string_view text) { p = put(p, text); });
            }
        }
        *p++ = '"';
        out = p;
    });
    *out++ = '}';
    return out;
}

// Appends put_flat_json's text to out.
template <class C> void append_flat_json(C const& msg, std::string& out, DateForm dates = DateForm::general)
{
    std::size_t const at = out.size();
    out.resize(at + max_flat_json_chars(msg));
    char* const end = put_flat_json(msg, out.data() + at, dates);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

} // namespace reef::wire
