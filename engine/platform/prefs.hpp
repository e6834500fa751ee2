#pragma once
// Stored preferences: int, float and string values per key, kept in
// "<data_dir>/prefs.json" and rewritten (temp file + rename) on every change,
// so a crash leaves the old or the new set. Main thread only.
#include <string>

namespace reef::prefs {

void set_int(std::string const& key, int value);
void set_float(std::string const& key, float value);
void set_string(std::string const& key, std::string const& value);
int get_int(std::string const& key, int fallback = 0);
float get_float(std::string const& key, float fallback = 0);
std::string get_string(std::string const& key, std::string const& fallback = "");
bool has_key(std::string const& key);
void delete_key(std::string const& key);
void delete_all();
// Drops the in-memory copy; the next call reads the file again (tests).
void reload();

} // namespace reef::prefs
