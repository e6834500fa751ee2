/*
 * Turns a finished download into an opened bundle, first comparing the bytes of a local file with
 * the manifest that governs its folder. asset_bundle maps the URL to a path,
 * check_against_manifest climbs from there to the nearest manifest bundle, and read_manifest
 * parses that for the record to compare with. The manifest is read afresh at each check; nothing
 * is kept between calls. The bytes compared are the download's own, the ones then opened, not a
 * second read of the file.
 */
#include "engine/assets/bundle_download.hpp"

#include "engine/archive/zip_archive.hpp"
#include "engine/assets/asset_store.hpp"
#include "engine/assets/bundle_format.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/net/download.hpp"
#include "engine/scene/engine.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace reef {
namespace {

// Counts the bundle's own folder, so that folder and at most 15 above it are searched.
constexpr int max_folder_levels = 16;

// A file named like its folder governs it only when it is a ZIP archive, so
// an unrelated file of that name (a program beside its folder) is passed by.
bool starts_like_zip(std::filesystem::path const& file)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    char head[4] = {};
    // A file shorter than four bytes fails the count. The explicit length is needed because head
    // has no terminating zero.
    return f && std::fread(head, 1, 4, f.get()) == 4 && std::string_view(head, 4) == std::string_view("PK\x03\x04", 4);
}

// Reads the manifest of a manifest bundle without a store: it only checks.
std::unique_ptr<BundleManifest> read_manifest(std::filesystem::path const& file, std::string& error)
{
    std::string why;
    ZipArchive za = ZipArchive::try_open_file(file, ZipCheck::consistency, why);
    if (!za) {
        error = "cannot open the manifest bundle " + file.string() + ": " + why;
        return nullptr;
    }
    std::string const entry = bundle_format::entry_name(AssetType::bundle_manifest, "AssetBundleManifest");
    std::string const cannot_read = "cannot read the AssetBundleManifest of " + file.string() + ": ";
    std::string text;
    // Read to the end, where libzip checks the CRC: a damaged manifest must
    // not pass as one that blames an intact bundle.
    ZipRead const read = [&] {
        // An absent entry is turned into no_size, so it ends in the same message as an entry that
        // is too large.
        if (auto const index = za.find(entry))
            return za.read_entry(*index, bundle_format::max_entry_bytes, text);
        ZipRead absent;
        absent.failure = ZipRead::Failure::no_size;
        return absent;
    }();
    switch (read.failure) {
    case ZipRead::Failure::none:
        break;
    case ZipRead::Failure::no_size:
    case ZipRead::Failure::too_large:
        error = "the manifest bundle " + file.string() + " holds no readable AssetBundleManifest";
        return nullptr;
    case ZipRead::Failure::cannot_open:
    case ZipRead::Failure::cannot_read:
        error = cannot_read + read.text;
        return nullptr;
    case ZipRead::Failure::runs_long:
        error = cannot_read + "longer than its stated size";
        return nullptr;
    case ZipRead::Failure::ends_early:
        error = cannot_read + "shorter than its stated size";
        return nullptr;
    }
    auto m = BundleManifest::parse("AssetBundleManifest", text, error);
    if (!m)
        error = file.string() + ": " + error;
    return m;
}

} // namespace

std::string sha256_hex(std::span<std::uint8_t const> bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < n; ++i) {
        // Two digits keep a leading zero (10 gives "0a"), so the 32 bytes of a SHA-256 always make
        // 64 characters. Lower case matters: the result is compared as text with the manifest's
        // digest.
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::optional<std::filesystem::path> local_bundle_path(std::string_view url)
{
    for (std::string_view prefix : {"file://", "jar:file://"})
        if (url.starts_with(prefix)) {
            url.remove_prefix(prefix.size());
            if (url.find("!/") != std::string_view::npos)
                return std::nullopt;
            return std::filesystem::path(url);
        }
    return std::nullopt;
}

bool check_against_manifest(std::filesystem::path const& path, std::span<std::uint8_t const> bytes, std::string& error)
{
    std::error_code ec;
    // Made absolute and free of ".." by text alone, since the climb by parent_path, the comparison
    // with the manifest's path and the relative name below all work on the written path.
    std::filesystem::path const file = std::filesystem::absolute(path, ec).lexically_normal();
    std::filesystem::path folder = file.parent_path();
    // The nearest manifest decides, and outer ones are not consulted. For
    // /g/Android/Scenes_2/Prefabs_1.ab the first try is /g/Android/Scenes_2/Scenes_2, the next
    // /g/Android/Android, where the bundle is looked up as "Scenes_2/Prefabs_1.ab".
    for (int level = 0; level < max_folder_levels && !folder.empty(); ++level) {
        std::filesystem::path const manifest = folder / folder.filename();
        // The root has an empty filename and so no manifest. A manifest bundle is not checked
        // against itself; the climb goes on above it.
        if (!folder.filename().empty() && manifest != file && std::filesystem::is_regular_file(manifest, ec) &&
            starts_like_zip(manifest)) {
            std::string const name = file.lexically_relative(folder).generic_string();
            std::string const refused = "bundle " + name + " refused: ";
            auto m = read_manifest(manifest, error);
            if (!m) {
                // A manifest that cannot be read refuses the bundle rather than letting it through
                // unchecked. The right side is built before the assignment, so the reason
                // read_manifest left in error is kept.
                error = refused + "cannot check it against its manifest: " + error;
                return false;
            }
            BundleRecord const* r = m->find(name);
            if (!r) {
                error = refused + "the manifest " + manifest.string() + " does not list it";
                return false;
            }
            // Compared before the digest, so a truncated file is reported by its length and costs
            // no hashing.
            if (bytes.size() != r->size) {
                error = refused + "it has " + std::to_string(bytes.size()) + " bytes, the manifest says " +
                        std::to_string(r->size);
                return false;
            }
            std::string digest = sha256_hex(bytes);
            if (digest != r->sha256) {
                error = refused + "its SHA-256 is " + digest + ", the manifest says " + r->sha256;
                return false;
            }
            return true;
        }
        // The root is its own parent; without this the loop would try it again until the levels
        // run out.
        if (folder == folder.parent_path())
            break;
        folder = folder.parent_path();
    }
    return true;
}

std::unique_ptr<AssetBundle> asset_bundle(Download const& download, AssetStore& store, std::string& error)
{
    if (!download.done()) {
        error = "the download of " + download.url() + " has not finished";
        return nullptr;
    }
    if (download.has_error()) {
        error = download.error();
        return nullptr;
    }
    // Other URLs yield no path and go straight to opening. On refusal error is already filled in.
    if (auto path = local_bundle_path(download.url()); path && !check_against_manifest(*path, download.bytes(), error))
        return nullptr;
    return AssetBundle::open_bytes(store, download.bytes(), download.url(), error);
}

std::unique_ptr<AssetBundle> asset_bundle(Download const& download, std::string& error)
{
    if (auto* store = AssetStore::of(Engine::current()))
        return asset_bundle(download, *store, error);
    error = "the engine has no asset store";
    return nullptr;
}

} // namespace reef
