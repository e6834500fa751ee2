#include "engine/assets/bundle_download.hpp"

#include "engine/assets/bundle_format.hpp"
#include "engine/assets/asset_store.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/net/download.hpp"
#include "engine/scene/engine.hpp"

#include <openssl/evp.h>
#include <zip.h>

#include <cstdio>
#include <memory>

namespace reef {
namespace {

constexpr int max_folder_levels = 16;

// A file named like its folder governs it only when it is a ZIP archive, so
// an unrelated file of that name (a program beside its folder) is passed by.
bool starts_like_zip(std::filesystem::path const& file)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    char head[4] = {};
    return f && std::fread(head, 1, 4, f.get()) == 4 && std::string_view(head, 4) == std::string_view("PK\x03\x04", 4);
}

// Reads the manifest of a manifest bundle without a store: it only checks.
std::unique_ptr<BundleManifest> read_manifest(std::filesystem::path const& file, std::string& error)
{
    int code = 0;
    std::unique_ptr<zip_t, int (*)(zip_t*)> za(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code), &zip_close);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = "cannot open the manifest bundle " + file.string() + ": " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return nullptr;
    }
    std::string const entry = bundle_format::entry_name(AssetType::bundle_manifest, "AssetBundleManifest");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za.get(), entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > bundle_format::max_entry_bytes) {
        error = "the manifest bundle " + file.string() + " holds no readable AssetBundleManifest";
        return nullptr;
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(za.get(), entry.c_str(), 0), &zip_fclose);
    if (!f) {
        error = "cannot read the AssetBundleManifest of " + file.string() + ": " + zip_strerror(za.get());
        return nullptr;
    }
    // Read to the end, where libzip checks the CRC: a damaged manifest must
    // not pass as one that blames an intact bundle.
    std::string text(static_cast<std::size_t>(st.size), '\0');
    std::size_t got = 0;
    for (;;) {
        char spill[1];
        bool const into_text = got < text.size();
        zip_int64_t const n = into_text ? zip_fread(f.get(), text.data() + got, text.size() - got)
                                        : zip_fread(f.get(), spill, sizeof spill);
        if (n < 0) {
            error = "cannot read the AssetBundleManifest of " + file.string() + ": " + zip_file_strerror(f.get());
            return nullptr;
        }
        if (n == 0)
            break;
        if (!into_text) {
            error = "cannot read the AssetBundleManifest of " + file.string() + ": longer than its stated size";
            return nullptr;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got != text.size()) {
        error = "cannot read the AssetBundleManifest of " + file.string() + ": shorter than its stated size";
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
    std::filesystem::path const file = std::filesystem::absolute(path, ec).lexically_normal();
    std::filesystem::path folder = file.parent_path();
    for (int level = 0; level < max_folder_levels && !folder.empty(); ++level) {
        std::filesystem::path const manifest = folder / folder.filename();
        if (!folder.filename().empty() && manifest != file && std::filesystem::is_regular_file(manifest, ec) &&
            starts_like_zip(manifest)) {
            std::string const name = file.lexically_relative(folder).generic_string();
            std::string const refused = "bundle " + name + " refused: ";
            auto m = read_manifest(manifest, error);
            if (!m) {
                error = refused + "cannot check it against its manifest: " + error;
                return false;
            }
            BundleRecord const* r = m->find(name);
            if (!r) {
                error = refused + "the manifest " + manifest.string() + " does not list it";
                return false;
            }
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
