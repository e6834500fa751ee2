// reef-wire: the game protocol from the command line.
//   reef-wire encode CLASS [field=value ...]   payload as hex bytes
//   reef-wire decode HEX                       message as one JSON object
//   reef-wire frames FILE|-                    one JSON line per frame
//   reef-wire --help                           this and the message classes
// Bad input ends with exit code 2 and a message on stderr.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/act_send.hpp"
#include "net/frame_cutter.hpp"
#include "net/json_frame.hpp"

namespace {

using reef::wire::GameMessage;

// Carries a user's mistake up to main, which prints the text and returns 2. Exceptions of other
// types are not caught there.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr char usage[] = "usage: reef-wire encode CLASS [field=value ...]\n"
                         "       reef-wire decode HEX\n"
                         "       reef-wire frames FILE|-\n"
                         "       reef-wire --help\n";

// Accepts text only if from_chars consumes all of it and the value fits T. "1.5" for an integer
// stops at the dot and is refused, "256" is out of range for an 8-bit field, and empty text,
// leading spaces or a plus sign fail too.
template <class T> T parse_number(std::string_view field, std::string_view text)
{
    T v{};
    auto const* end = text.data() + text.size();
    auto const r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        throw BadInput(std::string(field) + ": \"" + std::string(text) + "\" is not a number of the field's type");
    return v;
}

// Uses the same field list as set_field, so the names shown in errors and in the help are those
// that encode accepts.
template <class M> std::string field_names()
{
    std::string names;
    reef::wire::for_each_field<M>([&](auto const& f) {
        names += names.empty() ? "" : ", ";
        names += f.name;
    });
    return names;
}

// Sets one field of m from its text form; the field list says which.
template <class M> void set_field(M& m, std::string_view name, std::string_view text)
{
    bool found = false;
    reef::wire::for_each_field<M>([&](auto const& f) {
        // Once a field has matched, the callbacks for the remaining fields do nothing.
        if (found || f.name != name)
            return;
        found = true;
        using T = std::remove_cvref_t<decltype(m.*(f.member))>;
        auto& v = m.*(f.member);
        if constexpr (std::is_same_v<T, std::string>) {
            v = std::string(text);
        } else if constexpr (std::is_same_v<T, reef::DateTime>) {
            auto const t = reef::parse_date_time(text);
            if (!t)
                throw BadInput(std::string(name) + ": \"" + std::string(text) +
                               "\" is not a date-time (yyyy-MM-dd HH:mm:ss[.fffffff])");
            // Keeps the parsed ticks but sets the kind to local, whatever kind the parser chose.
            v = reef::DateTime{t->ticks, reef::DateTimeKind::local};
        } else {
            // The remaining field types must be ones from_chars can read; a field of another type
            // needs its own branch above.
            v = parse_number<T>(name, text);
        }
    });
    if (!found)
        throw BadInput(std::string(M::name) + " has no field \"" + std::string(name) +
                       "\" (fields: " + field_names<M>() + ")");
}

// Reading the bytes as unsigned char keeps b >> 4 within 0..15; a negative char would index before
// the table. 0xe8 becomes "e8", and empty input gives an empty string.
std::string to_hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// high holds the first digit of a byte until its partner arrives, and -1 means none is waiting.
// White space is skipped even inside a pair, so "0 8" reads as 08. The result is never empty,
// which decode relies on when it looks at data[0].
std::vector<std::uint8_t> from_hex(std::string_view text)
{
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            throw BadInput(std::string("decode: '") + c + "' is not a hex digit");
        if (high < 0) {
            high = v;
        } else {
            // For "e8" this is 14 << 4 | 8 = 232.
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0)
        throw BadInput("decode: odd number of hex digits");
    if (out.empty())
        throw BadInput("decode: no bytes given");
    return out;
}

int encode(std::vector<std::string_view> const& args)
{
    if (args.empty())
        throw BadInput("encode: name the message class");
    auto msg = reef::wire::make_message(args[0]);
    if (!msg)
        throw BadInput("encode: no message class named \"" + std::string(args[0]) + "\"");
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Splits at the first '=', so a text value may contain more of them: "realname=a=b" sets
        // "a=b". If a field is given twice, the later value replaces the earlier one.
        auto const eq = args[i].find('=');
        if (eq == std::string_view::npos)
            throw BadInput("encode: \"" + std::string(args[i]) + "\" is not field=value");
        std::visit([&](auto& m) { set_field(m, args[i].substr(0, eq), args[i].substr(eq + 1)); }, *msg);
    }
    // An empty payload signals failure, since a valid one has at least its kind byte.
    auto const payload = act_send::f_obj_to_byte(*msg);
    if (payload.empty())
        throw BadInput("encode: a text field is longer than 65535 bytes");
    std::cout << to_hex({reinterpret_cast<char const*>(payload.data()), payload.size()}) << '\n';
    return 0;
}

// The reader's dictionary for the kinds it knows; the other catalogue kinds
// (client-sent ones) flattened the same way, so both directions can be read.
// Nothing for a kind without a class.
std::optional<reef::Dict> decode_payload(std::span<std::uint8_t const> data)
{
    // data must not be empty, because data[0] is read below. from_hex guarantees that for decode,
    // and frame_line returns early for an empty frame.
    if (auto d = act_send::f_act_data(data))
        return d;
    auto msg = reef::wire::make_message_of_kind(data[0]);
    if (!msg)
        return std::nullopt;
    // Starts behind the kind byte, which has already selected the class.
    std::size_t p = 1;
    auto const back = act_send::f_byte_to_obj(data, reef::wire::class_name(*msg), p);
    // A known kind whose fields cannot be read gives an empty dictionary, not nullopt, so callers
    // can tell a truncated payload from an unknown kind.
    return back ? reef::wire::flatten(*back) : reef::Dict{};
}

int decode(std::vector<std::string_view> const& args)
{
    // Joining without separators lets the bytes come as one argument or many: 08 02 and 0802 give
    // the same payload.
    std::string joined;
    for (auto a : args)
        joined.append(a);
    auto const data = from_hex(joined);
    auto const d = decode_payload(data);
    if (!d)
        throw BadInput("decode: kind " + std::to_string(data[0]) + " is no message of the catalogue");
    // Truncation is only a warning: the empty dictionary is still printed and the exit code stays
    // 0.
    if (d->empty())
        std::cerr << "reef-wire: the payload ends before the message's fields do\n";
    std::cout << reef::to_json_text(*d) << '\n';
    return 0;
}

// Broken JSON and unknown kinds become lines that carry the frame's bytes as hex instead of
// exceptions, so one unreadable frame does not end the listing of a stream.
std::string frame_line(std::string_view payload)
{
    if (reef::is_json_frame(payload)) {
        reef::Dict d;
        std::string error;
        if (reef::try_parse_json_frame(payload, d, error))
            return reef::to_json_text(d);
        return reef::to_json_text(reef::Dict{{"json_error", error}, {"hex", to_hex(payload)}});
    }
    // Has to come before decode_payload, which reads the first byte.
    if (payload.empty())
        return "{}";
    auto const data = std::span{reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size()};
    if (auto d = decode_payload(data))
        return reef::to_json_text(*d);
    // Put together by hand so that the kind appears as a JSON number; the values of a Dict are
    // printed as quoted strings.
    std::string out = "{\"unknown_kind\":" + std::to_string(data[0]) + ",\"hex\":";
    reef::append_json_string(out, to_hex(payload));
    return out + "}";
}

int frames(std::vector<std::string_view> const& args)
{
    if (args.size() != 1)
        throw BadInput("frames: give one file, or - for standard input");
    // Declared outside the branch because in may point to it until the function ends.
    std::ifstream file;
    std::istream* in = &std::cin;
    if (args[0] != "-") {
        file.open(std::string(args[0]), std::ios::binary);
        if (!file)
            throw BadInput("frames: cannot open \"" + std::string(args[0]) + "\"");
        in = &file;
    }
    reef::FrameCutter cutter;
    std::vector<char> buffer(32768);
    std::size_t count = 0;
    // The last read usually comes up short and sets eof and fail, yet gcount still tells how much
    // arrived. A 40000-byte file gives 32768 and then 7232 bytes, and the second part is appended
    // before the loop condition ends the loop.
    while (*in) {
        in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        cutter.append(buffer.data(), static_cast<std::size_t>(in->gcount()));
        // One read can complete several frames, so all of them are taken out here. An unfinished
        // frame waits in the cutter for the next read.
        while (auto f = cutter.next()) {
            std::cout << frame_line(*f) << '\n';
            ++count;
        }
    }
    // eof and fail are the normal end of input, so only bad counts as a read error. Frames printed
    // before it stay printed.
    if (in->bad())
        throw BadInput("frames: read error");
    // Remarks and the count go to stderr, leaving stdout with nothing but JSON lines.
    if (!cutter.pending().empty())
        std::cerr << "reef-wire: " << cutter.pending().size() << " bytes after the last frame marker\n";
    std::cerr << "reef-wire: " << count << " frames\n";
    return 0;
}

// Every class with its kind and fields; whether the game session's reader
// turns it into a dictionary is asked of the reader itself.
int help()
{
    std::cout << usage << "\n"
              << "encode writes a message's payload (no frame marker); decode reads one; frames cuts\n"
                 "a byte stream at \"|end|\" and prints each frame as the session reads it.\n\n"
                 "Message classes (kind: class (fields)):\n";
    // A kind is one byte, so 0 to 255 covers them all. The counter is an int because a
    // std::uint8_t would wrap to 0 after 255 and the loop would not end.
    for (int kind = 0; kind < 256; ++kind) {
        auto msg = reef::wire::make_message_of_kind(static_cast<std::uint8_t>(kind));
        if (!msg)
            continue;
        std::visit(
            [&](auto const& m) {
                using M = std::remove_cvref_t<decltype(m)>;
                // Encodes the message with its default values and offers the payload to the
                // session's reader; no result means the kind is ignored. The variant msg is passed
                // here, while m only supplies the class type.
                auto const payload = act_send::f_obj_to_byte(*msg);
                bool const read = act_send::f_act_data(payload).has_value();
                std::cout << "  " << kind << ": " << M::name << " (" << field_names<M>() << ")"
                          << (read ? "" : "  [ignored by the session]") << '\n';
            },
            *msg);
    }
    std::cout << "\nKind 11 is a batch of new fish: a count, then that many 产生新鱼 payloads.\n"
                 "[ignored by the session]: reef-wire decodes these (mostly the kinds the client\n"
                 "sends), but the game session's reader drops such a frame when a server sends it.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The views point into argv, which lasts as long as the process, so no copies are needed.
    // command stays valid after the erase below for the same reason.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << usage;
        return 2;
    }
    auto const command = args[0];
    if (command == "--help" || command == "-h" || command == "help")
        return help();
    args.erase(args.begin());
    try {
        if (command == "encode")
            return encode(args);
        if (command == "decode")
            return decode(args);
        if (command == "frames")
            return frames(args);
        std::cerr << "reef-wire: unknown command \"" << command << "\"\n" << usage;
        return 2;
    } catch (BadInput const& e) {
        std::cerr << "reef-wire: " << e.what() << '\n';
        return 2;
    }
}
