#include "startup/version_settor.hpp"

#include "engine/platform/device.hpp"
#include "engine/net/download.hpp"
#include "engine/base/log.hpp"
#include "startup/bootstrap.hpp"
#include "startup/zip_helper.hpp"
#include "util/digest.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string data_dir() { return reef::persistent_data_path(); }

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

std::string sha256_hex(std::span<std::uint8_t const> bytes) { return reef::digest_hex(reef::DigestKind::sha256, bytes); }

VersionSettor::VersionSettor() { add_operation("OnClickSetVersion", &VersionSettor::OnClickSetVersion); }

std::string VersionSettor::RUNTIME_PATCH_PATH_FORMAT() { return data_dir() + "/Version"; }
std::string VersionSettor::ZIP_PATCH_FORMAT() { return "file://" + data_dir() + "/hw_hot_update23.zip"; }
std::string VersionSettor::WWW_RUNTIME_PATCH_PATH_FORMAT() { return "file://" + RUNTIME_PATCH_PATH_FORMAT(); }

void VersionSettor::OnClickSetVersion() { start_routine(PreparePatchAndRestart()); }

void VersionSettor::append(std::string const& s)
{
    if (text)
        text->set_text(text->text() + s);
}

reef::Routine VersionSettor::PreparePatchAndRestart()
{
    std::string const d = data_dir();
    std::string const p = RUNTIME_PATCH_PATH_FORMAT();
    if (fs::exists(p))
        DeleteDirectory(p);
    fs::create_directories(p);
    append("\r\n" + p);

    auto archive = reef::Download::get(ZIP_PATCH_FORMAT());
    // Checked once per frame. NOTE: awaiting a temporary lambda that holds
    // the download lost its reference count with this compiler; the engine's
    // own wait for a shared pointer keeps it.
    co_await archive;
    if (archive->has_error())
        co_return;

    // The archive carries native code: nothing of it is used unless it is
    // exactly what the back end announced.
    std::string actual = sha256_hex(archive->bytes());
    if (!patch_sha256 || !is_digest(*patch_sha256) || lower(*patch_sha256) != actual) {
        reef::log_error("VersionSettor: the patch archive's SHA-256 " + actual + " (" + std::to_string(archive->bytes().size()) + " bytes)" +
                        (patch_sha256 ? " is not the announced " + *patch_sha256 : std::string(" was not announced")) +
                        "; nothing unpacked");
        co_return;
    }
    ZipHelper::UnZipBytes(archive->bytes(), p, "", true);

    std::string const abi = Bootstrap::get_arch_abi();
    std::string const inner = p + "/lib_" + abi + "_libnucore.so.zip";
    if (!fs::is_regular_file(inner))
        co_return;
    ZipHelper::UnZip(inner, p, "", true);
    append("\r\n" + inner);

    auto r = Bootstrap::use_data_dir(p, "");
    if (!r || r->empty()) {
        append("\r\n  use_data_dir完毕");
        std::string const nucore = d + "/nucore";
        if (fs::is_directory(nucore)) {
            DeleteDirectory(nucore);
            append("\r\n  清除 " + nucore);
            Bootstrap::reboot_app();
        }
    } else {
        append("use failed. path:" + inner + ", error:" + *r);
    }
}

void VersionSettor::DeleteDirectory(std::string const& target_dir)
{
    try {
        std::vector<fs::path> dirs;
        for (auto const& entry : fs::directory_iterator(target_dir)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                dirs.push_back(entry.path());
                continue;
            }
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
            fs::remove(entry.path());
        }
        for (auto const& dir : dirs) {
            DeleteDirectory(dir.string());
            if (fs::exists(dir))
                return; // the failure below it is logged already
        }
        fs::remove(target_dir);
    } catch (fs::filesystem_error const& e) {
        reef::log_error(std::string("VersionSettor.DeleteDirectory: ") + e.what());
    }
}
