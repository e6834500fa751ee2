#pragma once
// VersionSettor: prepares a downloaded hot patch and restarts into it. The
// stored archive "hw_hot_update23.zip" is checked against the back end's
// SHA-256 before anything is unpacked into "Version"; the inner archive for
// the running ABI is unpacked on top, the directory is registered with the
// native library, and when "nucore" exists it is deleted and the app
// relaunched. Every step appends to `text`. Main thread.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <optional>
#include <span>
#include <string>

class VersionSettor : public reef::Component {
public:
    int updateVersion = 0;
    reef::Text* text = nullptr; // status display

    // 64 hex digits from the version reply, handed over by the gate; absent
    // or malformed means the patch is not used.
    std::optional<std::string> patch_sha256;

    VersionSettor();
    void OnClickSetVersion();
    reef::Routine PreparePatchAndRestart();

    // Deletes a tree; a failure stops there and is logged, never raised.
    // Symbolic links are removed, never followed.
    static void DeleteDirectory(std::string const& target_dir);

    // Paths under the persistent data directory D.
    static std::string RUNTIME_PATCH_PATH_FORMAT(); // D/Version
    static std::string ZIP_PATCH_FORMAT();          // file://D/hw_hot_update23.zip
    static std::string WWW_RUNTIME_PATCH_PATH_FORMAT();

private:
    void append(std::string const& s);
};

// Lower-case hex SHA-256 of the bytes (OpenSSL).
std::string sha256_hex(std::span<std::uint8_t const> bytes);
