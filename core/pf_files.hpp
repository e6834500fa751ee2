#pragma once
// Whole-file text operations of the utility class, and the settings file
// "login_set.ini" at av::ini_file. Text is UTF-8 without a byte-order mark.
//
// Writes replace a file atomically: the bytes go to a temporary file in the
// same directory, which is then renamed over the target, so a crash leaves
// the old or the new content, never a torn file. Failures are swallowed as
// each operation says. Any thread; concurrent writes to one path are not
// ordered, but each leaves one whole content.
#include <chrono>
#include <optional>
#include <string>

#include "engine/base/dict.hpp"

namespace pf {

// The whole file as UTF-8 text (invalid sequences become U+FFFD, a leading
// byte-order mark is kept); "" on any failure, a file that cannot be opened
// for writing included.
std::string f_read_file(std::string const& path);

// Replaces the file's content with str; failures are swallowed.
void f_write_file(std::string const& path, std::string const& str);

// The settings file as a dictionary; absent when the file is missing, empty,
// malformed, not an object, or holds an object or array as a member value.
// Other scalars are taken as text: numbers in decimal (fractions as the
// shortest text that reads back the same), true and false, null as "".
// The settings file is the client's own, so the whole object is parsed.
std::optional<reef::Dict> f_read_ini_to_dic();
// The same rules for the text of a settings file.
std::optional<reef::Dict> ini_text_to_dic(std::string const& text);

// Writes act to the settings file as compact JSON in insertion order. False
// only when act cannot be serialised (a text that is not UTF-8); true does not
// prove the file was written.
bool f_write_dic_to_ini(reef::Dict const& act);

// Starts a detached thread that runs f_write_txt_file_thread and returns at
// once. Two such writes to one file are not ordered.
void f_write_txt_file(std::string const& file, std::string const& text);

// Removes from dir (not below it) the temporary files "<name>.tmp.<pid>.<n>"
// that writes of processes now gone left behind (a kill mid-write), and any
// older than max_temporary_age whoever holds that pid now; regular files
// only, never through a link, and dir itself only when it is no link. Called
// at start for the data directory, the one the client's writes go to; the
// first write of each file in a process does the same for that file's own.
inline constexpr std::chrono::minutes max_temporary_age{10};
void remove_stale_temporaries(std::string const& dir);
void f_write_txt_file_thread(std::string const& file, std::string const& text);

} // namespace pf
