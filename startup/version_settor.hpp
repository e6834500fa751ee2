#pragma once
// VersionSettor: prepares a downloaded hot patch and restarts into it. The
// stored archive "hw_hot_update23.zip" is checked against the back end's
// SHA-256 (and against the patches set aside before) first; it is unpacked,
// with the inner archive for the running ABI on top, into "Version.new", which
// replaces "Version" only when all of it is there, so a failure never costs
// the patch in place. The directory is registered with the native library,
// and when "nucore" exists it is deleted and the app relaunched. Every step
// appends to `text`; on_done hears the outcome. Main thread.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <functional>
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

    // Called once per preparation: true once the patch is registered (before
    // any restart), else false with why (also in the engine log).
    std::function<void(bool ok, std::string const& why)> on_done;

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
    void fail(std::string const& why);
};

// Lower-case hex SHA-256 of the bytes (OpenSSL).
std::string sha256_hex(std::span<std::uint8_t const> bytes);
