#pragma once
// Text and encoding operations of the utility class. Stateless, any thread,
// no logging.
//
// Texts go in and come out as UTF-8, but lengths, positions and "characters"
// count UTF-16 code units, as the game's older tools did: an operation whose
// result depends on that works on the text's UTF-16 form. A character outside
// the Basic Multilingual Plane is therefore two units, and cutting between
// them leaves a lone surrogate, which comes back as U+FFFD.
//
// An argument is std::optional only where an absent text has its own result;
// the operations marked "throws" pass the failure to the caller, every other
// failure is absorbed into the documented fallback.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace reef {

// A text that should hold a number does not.
struct NumberFormatError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A number that does not fit its type.
struct NumberOverflowError : std::overflow_error {
    using std::overflow_error::overflow_error;
};

// Malformed Base64: a character outside the alphabet, a length that is not a
// multiple of four, or misplaced padding.
struct Base64FormatError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

} // namespace reef

namespace pf {

// --- trimming and handicap values -----------------------------------------

// Escapes + - * / = . , : as %XX; '%' itself is left alone.
std::string TrimPostParam(std::string_view _str);

// Drops blanks, tabs, carriage returns and "足球/"; line feeds stay.
std::string TrimName(std::string_view _source);

// "0.75" -> "0.5/1", "1.50" -> "1.5", "0.5-1" -> "0.5/1"; "" on any failure.
std::string TrimPK(std::optional<std::string_view> PK);

// Mean of an "a-b" or "a/b" pair, or the single number; 0 for absent or "".
double PKtoPKV(std::optional<std::string_view> Pk);

// --- escape notations -------------------------------------------------------

// "%E4%B8%AD" -> "中": escapes as UTF-8 bytes; "" on any failure.
std::string ASCIIToChinese(std::optional<std::string_view> _src);

// "a%41b" -> "aAb": each escape one code unit; "" on any failure.
std::string ASCIIToChinese1(std::optional<std::string_view> _str);

// "&#20013;" -> "中"; "" for absent or "". Throws NumberFormatError or
// NumberOverflowError when a reference body is not a 32-bit decimal number.
std::string UnicodeToChinese(std::optional<std::string_view> _str);

// "a\u4e2db" -> "a中b"; each escape decoded alone. "" for absent and on any
// failure.
std::string UnicodeToGB2312(std::optional<std::string_view> _str);

// Every UTF-8 byte as "%XX", letters and digits included.
std::string toUrlcode(std::string_view _str);

// --- digests and Base64 -----------------------------------------------------

// 32 lower-case hex digits of the MD5 of the UTF-8 bytes.
std::string MD5(std::string_view _str);

// Standard alphabet, padded, no line breaks.
std::string Base64Encode(std::string_view _str);

// Decodes Base64 (throws Base64FormatError when malformed), then reads the
// bytes in the text encoding named by `encode` ("UTF-8", "UTF-16LE",
// "UTF-16BE", "ASCII", "ISO-8859-1" and what iconv knows). Returns `result`
// unchanged when that second step fails, an unknown name included.
std::string DecodeBase64(std::string_view encode, std::string_view result);

// --- codes ------------------------------------------------------------------

// Decimal codes of the code units joined, read as one signed 64-bit number,
// written in lower-case hex: "AB" -> "6566" -> "19a6". Throws
// NumberFormatError for "" and NumberOverflowError beyond 64 bits.
std::string StrToHex(std::string_view _str);

// ASCII code of the first code unit, 63 ('?') above 127. Throws
// std::invalid_argument("Character is not valid.") for "".
std::int32_t Asc(std::string_view character);

// The character of an ASCII code, "?" for 128..255. Throws
// std::invalid_argument("ASCII Code is not valid.") outside 0..255.
std::string Chr(std::int32_t asciiCode);

// Odometer successor: "a9" -> "b0", "Az" -> "BA", "99" -> "00" (same length).
std::string f_get_new_pass(std::string_view p);

// --- cutting ----------------------------------------------------------------

// The text between the first sub1 and the next sub2 after it, with the
// markers kept as b1/b2 say. "" sub1 means from the start, "" sub2 to the
// end; "" when a marker is absent or missing from the text, or both are "".
std::string PickStr(std::string_view Source, std::optional<std::string_view> sub1, bool b1,
                    std::optional<std::string_view> sub2, bool b2);
std::string PickStr(std::string_view Source, std::optional<std::string_view> sub1,
                    std::optional<std::string_view> sub2);

// Up to N units after the first S (all of the rest when N is 0 or too long),
// S in front when B. "" when Source or S is absent or S does not occur.
// Throws std::out_of_range for a negative N.
std::string PickStr(std::optional<std::string_view> Source, std::optional<std::string_view> S, bool B, std::int32_t N);

// From unit BeginN up to the first S, S behind when B; the whole rest when S
// is "" or missing. "" when Source or S is absent. Throws std::out_of_range
// when BeginN is beyond the text.
std::string PickStr(std::optional<std::string_view> Source, std::int32_t BeginN, std::optional<std::string_view> S,
                    bool B);

// Removes the text between the first sub1 and the next sub2, keeping the
// markers as b1/b2 say. Source unchanged when a marker is absent or both are
// ""; "" when a marker is missing from the text or sub1 is "" and sub2 not.
std::string DeleteStr(std::string_view Source, std::optional<std::string_view> sub1,
                      std::optional<std::string_view> sub2);
std::string DeleteStr(std::string_view Source, std::optional<std::string_view> sub1, bool b1,
                      std::optional<std::string_view> sub2, bool b2);

// Strips "<...>" markup; a stray '>' is dropped too.
std::string ChooseStr(std::string_view Source);

// Last position (in units) of _substr in _str; the length of _str for "",
// -1 when it does not occur.
std::int32_t DescIndexOf(std::string_view _str, std::string_view _substr);

// --- splitting --------------------------------------------------------------

// Contents of BeginSub/EndSub pairs in the order they close, so inner pairs
// first: "a(b(c)d)e" -> {"c", "b(c)d"}. Throws std::invalid_argument when the
// two characters are equal.
std::vector<std::string> SplitStr(std::string_view Str, char16_t BeginSub, char16_t EndSub);

// Pieces between every sepstr, empty ones kept; {str} when sepstr is "" or
// does not occur.
std::vector<std::string> SplitStr(std::string_view str, std::string_view sepstr);

// Splits at sepstr except inside regions opened by ReplacBeginSub and closed
// by ReplacEndSub, where sepstr is rewritten to ReplacSepstr.
std::vector<std::string> SplitStr(std::string_view str, char16_t sepstr, char16_t ReplacBeginSub, char16_t ReplacEndSub,
                                  char16_t ReplacSepstr);

} // namespace pf
