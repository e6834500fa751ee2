/*
 * Turns a JSON payload into a flat Dict of strings, reading it as a stream of events without
 * building a tree. try_parse_json_frame first repairs invalid UTF-8, then the reader stores each
 * scalar under the key seen last. A handler that returns false ends the parse, and the reader
 * keeps the reason for the caller.
 */
#include "net/json_frame.hpp"

#include <charconv>
#include <cstdint>
#include <iterator>

#include <nlohmann/json.hpp>
#include <utf8cpp/utf8.h>

namespace reef {

namespace {

// Accepts exactly one object of scalars; any other shape stops the parse at
// the event that breaks it.
class FlatObjectReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit FlatObjectReader(Dict& out) : m_out(out) {}

    std::string const& error() const { return m_error; }

    bool null() override { return value(std::string()); }
    bool boolean(bool v) override { return value(v ? "true" : "false"); }
    bool number_integer(number_integer_t v) override { return integer(v); }
    bool number_unsigned(number_unsigned_t v) override { return integer(v); }
    // Keeps the number as written, so 12.50 stays "12.50" and is not reformatted from a double.
    bool number_float(number_float_t, string_t const& text) override { return value(text); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t&) override { return fail("binary value in a JSON frame"); }

    bool start_object(std::size_t) override
    {
        // The first object sets the flag and nothing clears it, so a later start means a nested
        // object.
        if (m_started)
            return fail(nested_message("object"));
        m_started = true;
        return true;
    }
    bool key(string_t& k) override
    {
        m_key = std::move(k);
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override
    {
        if (!m_started)
            return fail("a JSON frame must be an object, not an array");
        return fail(nested_message("array"));
    }
    bool end_array() override { return true; }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& ex) override
    {
        m_error = ex.what();
        return false;
    }

private:
    template <class I> bool integer(I v)
    {
        // 24 characters are enough: the longest 64-bit value, -9223372036854775808, takes 20.
        // to_chars adds no terminator, so r.ptr marks the end.
        char buf[24];
        auto const r = std::to_chars(buf, buf + sizeof buf, v);
        return value(std::string(buf, r.ptr));
    }

    bool value(std::string v)
    {
        if (!m_started)
            return fail("a JSON frame must be an object");
        m_out.set(m_key, std::move(v));
        return true;
    }

    std::string nested_message(char const* what) const
    {
        return std::string("nested ") + what + " under key \"" + m_key + "\" in a JSON frame";
    }

    bool fail(std::string message)
    {
        m_error = std::move(message);
        return false;
    }

    Dict& m_out;
    std::string m_key;
    std::string m_error;
    bool m_started = false;
};

} // namespace

bool try_parse_json_frame(std::string_view payload, Dict& out, std::string& error)
{
    // Values are stored as they are read, so after a failure out can hold the keys before the
    // break: {"a":1,"b":[]} leaves a. Callers have to check the result first.
    out.clear();
    // Declared outside the if because payload may point into it during the parse.
    std::string repaired;
    if (!utf8::is_valid(payload.begin(), payload.end())) {
        utf8::replace_invalid(payload.begin(), payload.end(), std::back_inserter(repaired));
        payload = repaired;
    }
    FlatObjectReader reader(out);
    bool const ok = nlohmann::json::sax_parse(payload.begin(), payload.end(), &reader);
    if (!ok)
        error = reader.error().empty() ? std::string("JSON frame did not parse") : reader.error();
    return ok;
}

} // namespace reef
