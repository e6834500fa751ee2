#include "startup/version_settor.hpp"

#include "engine/platform/device.hpp"
#include "engine/net/download.hpp"
#include "engine/base/log.hpp"
#include "core/bootstrap.hpp"
#include "zip/zip_helper.hpp"
#include "util/digest.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string data_dir() { return reef::persistent_data_path(); }

// Upper-case digits are accepted here, which is why the caller lowers the text before comparing.
// The unsigned char parameter matters: isxdigit is undefined for negative values.
bool is_digest(std::string const& s)
{
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::string sha256_hex(std::span<std::uint8_t const> bytes)
{
    return reef::digest_hex(reef::DigestKind::sha256, bytes);
}

VersionSettor::VersionSettor() { add_operation("OnClickSetVersion", &VersionSettor::OnClickSetVersion); }

std::string VersionSettor::RUNTIME_PATCH_PATH_FORMAT() { return data_dir() + "/Version"; }
// Written as a URL because the archive is read through the download client, unlike the plain path
// above.
std::string VersionSettor::ZIP_PATCH_FORMAT() { return "file://" + data_dir() + "/hw_hot_update23.zip"; }
std::string VersionSettor::WWW_RUNTIME_PATCH_PATH_FORMAT() { return "file://" + RUNTIME_PATCH_PATH_FORMAT(); }

void VersionSettor::OnClickSetVersion() { start_routine(PreparePatchAndRestart()); }

void VersionSettor::append(std::string const& s)
{
    // The display is optional; without one the preparation runs the same and only on_done and the
    // log tell of it.
    if (text)
        text->set_text(text->text() + s);
}

// Only reports the failure. The routine goes on after this call, so each early exit needs its own
// co_return.
void VersionSettor::fail(std::string const& why)
{
    reef::log_error("VersionSettor: " + why);
    if (on_done)
        on_done(false, why);
}

reef::Routine VersionSettor::PreparePatchAndRestart()
{
    std::string const d = data_dir();
    std::string const p = RUNTIME_PATCH_PATH_FORMAT();
    append("\r\n" + p);

    // Nothing in P changes until a verified archive is unpacked beside it:
    // the registered patch there keeps working whatever fails on the way.
    auto archive = reef::Download::get(ZIP_PATCH_FORMAT());
    // Checked once per frame. NOTE: awaiting a temporary lambda that holds
    // the download lost its reference count with this compiler; the engine's
    // own wait for a shared pointer keeps it.
    co_await archive;
    if (archive->has_error()) {
        fail("the stored patch archive " + ZIP_PATCH_FORMAT() + " cannot be read (" + archive->error() +
             "); the patch in place is kept");
        co_return;
    }

    // The archive carries native code: nothing of it is used unless it is
    // exactly what the back end announced.
    std::string actual = sha256_hex(archive->bytes());
    // The tests run from left to right: the optional is dereferenced only once it is known to be
    // set. The computed digest is lower case, so only the announced one is converted.
    if (!patch_sha256 || !is_digest(*patch_sha256) || lower(*patch_sha256) != actual) {
        fail("the patch archive's SHA-256 " + actual + " (" + std::to_string(archive->bytes().size()) + " bytes)" +
             (patch_sha256 ? " is not the announced " + *patch_sha256 : std::string(" was not announced")) +
             "; nothing unpacked");
        co_return;
    }
    // Looked up by the digest just verified, so the refusal follows the archive's content and not
    // its file name.
    if (auto reason = Bootstrap::set_aside_reason(actual)) {
        fail("the patch " + actual + " was set aside before (" + *reason + "); it is not applied again");
        co_return;
    }
    // A sibling of the live directory, so a rename can put it in place without copying. Leftovers
    // of an interrupted attempt are removed first, or their files would mix with the new ones.
    std::string const staging = p + ".new";
    if (fs::exists(staging))
        DeleteDirectory(staging);
    fs::create_directories(staging);
    try {
        ZipHelper::UnZipBytes(archive->bytes(), staging, "", true);
    } catch (std::exception const& e) {
        DeleteDirectory(staging);
        fail(std::string("the patch archive cannot be unpacked: ") + e.what());
        co_return;
    }

    std::string const abi = Bootstrap::get_arch_abi();
    std::string const inner_name = "/lib_" + abi + "_libnucore.so.zip";
    // This is the path after the swap and serves only the status text. Until then the file lies
    // under staging: for "arm64-v8a" it is "Version.new/lib_arm64-v8a_libnucore.so.zip".
    std::string const inner = p + inner_name;
    if (!fs::is_regular_file(staging + inner_name)) {
        DeleteDirectory(staging);
        fail("the patch archive has no " + inner_name.substr(1) + " for this device's ABI; the patch in place is kept");
        co_return;
    }
    try {
        ZipHelper::UnZip(staging + inner_name, staging, "", true);
        // libbootstrap keeps it with the registration, so a patch set aside
        // is known by its archive.
        std::ofstream(staging + "/patch.sha256", std::ios::trunc) << actual << "\n";
        // A directory that holds files cannot be replaced by a rename, so the live one is moved to
        // ".old" first, and a leftover ".old" must be gone before that.
        if (fs::exists(p)) {
            std::string const old = p + ".old";
            if (fs::exists(old))
                DeleteDirectory(old);
            fs::rename(p, old);
            fs::rename(staging, p);
            DeleteDirectory(old);
        } else {
            fs::rename(staging, p);
        }
    } catch (std::exception const& e) {
        DeleteDirectory(staging);
        fail(std::string("the patch cannot be put in place: ") + e.what());
        co_return;
    }
    append("\r\n" + inner);

    auto r = Bootstrap::use_data_dir(p, "");
    // An absent result and an empty one both count as success; other text is the library's reason
    // for refusing.
    if (!r || r->empty()) {
        append("\r\n  use_data_dir完毕");
        // Called before the restart below, after which this process may no longer be there to
        // report.
        if (on_done)
            on_done(true, "");
        std::string const nucore = d + "/nucore";
        if (fs::is_directory(nucore)) {
            DeleteDirectory(nucore);
            append("\r\n  清除 " + nucore);
            Bootstrap::reboot_app();
        }
    } else {
        append("use failed. path:" + inner + ", error:" + *r);
        fail("the native library refused " + p + ": " + *r);
    }
}

// Removes files and links while walking the directory, then descends into the subdirectories it
// collected, and last removes the directory itself, which must be empty by then.
void VersionSettor::DeleteDirectory(std::string const& target_dir)
{
    try {
        std::vector<fs::path> dirs;
        for (auto const& entry : fs::directory_iterator(target_dir)) {
            // is_directory looks through a link to its target, so the second test is what keeps
            // the walk from entering a linked directory.
            if (entry.is_directory() && !entry.is_symlink()) {
                dirs.push_back(entry.path());
                continue;
            }
            // fs::permissions follows links as well and would change the file a link points to.
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
            fs::remove(entry.path());
        }
        for (auto const& dir : dirs) {
            DeleteDirectory(dir.string());
            // The recursive call catches its own errors and returns nothing, so a directory that
            // still exists is the sign that it failed.
            if (fs::exists(dir))
                return; // the failure below it is logged already
        }
        fs::remove(target_dir);
    } catch (fs::filesystem_error const& e) {
        reef::log_error(std::string("VersionSettor.DeleteDirectory: ") + e.what());
    }
}
