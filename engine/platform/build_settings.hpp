#pragma once
// Settings of the build: defaults compiled in, overridden by a JSON file (one
// flat object) and then by --set key=value. Unknown keys are refused so a typo
// does not pass silently. Read on the main thread after start-up.
#include "engine/base/dict.hpp"

#include <optional>
#include <string>

namespace reef {

class BuildSettings {
public:
    BuildSettings();

    // false with a message in error on an unknown key or a bad file.
    bool load_file(std::string const& path, std::string& error);
    bool set(std::string const& key, std::string const& value, std::string& error);

    std::string const& get(std::string const& key) const { return m_values.value_or_empty(key); }
    int get_int(std::string const& key, int fallback) const;
    bool get_bool(std::string const& key) const;
    Dict const& values() const { return m_values; }
    static bool known(std::string const& key);

private:
    Dict m_values;
};

// The process's settings (host fills them before the first frame).
BuildSettings& build_settings();

} // namespace reef
