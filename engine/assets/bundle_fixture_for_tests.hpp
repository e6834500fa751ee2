#pragma once
// Test support: pictures made in memory, and two bundles built with the
// builder into "<dir>/Android": "common.ab" (a texture, a clip) and
// "Scenes_2/Prefabs_1.ab" (a texture, a text, templates), which depends on
// common.ab. Tests only.
#include "engine/assets/bundle_builder.hpp"
#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/net/download.hpp"
#include "engine/scene/engine.hpp"

#include <png.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace reef::test {

// The PNG of width × height pixels (0xAARRGGBB, rows without padding).
inline std::vector<std::uint8_t> png_of(int width, int height, std::vector<std::uint32_t> const& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// A width × height PNG of one colour (0xAARRGGBB).
inline std::vector<std::uint8_t> png_of(int width, int height, std::uint32_t argb)
{
    return png_of(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb));
}

inline void write_bytes(std::filesystem::path const& file, std::vector<std::uint8_t> const& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(std::filesystem::path const& file, std::string const& text)
{
    write_bytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::vector<std::uint8_t> read_bytes(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline constexpr std::uint32_t red = 0xffff0000, green = 0xff00ff00;

// The description and its inputs under dir/src; the bundles in dir/Android.
inline void write_game_plan(std::filesystem::path const& dir, std::string const& sounds_dir)
{
    auto src = dir / "src";
    write_bytes(src / "red.png", png_of(4, 2, red));
    write_bytes(src / "green.png", png_of(3, 3, green));
    write_text(src / "hello.txt", "你好, bundle");
    write_text(src / "cube.json",
               R"({"name": "Cube", "position": [1, 2, 0],
                   "components": [{"type": "SpriteRenderer", "sprite": "green"}],
                   "children": [{"name": "Shadow"}]})");
    write_text(src / "plan.json", R"({"bundles": [
      {"name": "common.ab", "assets": [
        {"name": "red", "type": "texture", "file": "red.png"},
        {"name": "shot", "type": "sound", "file": ")" +
                                      sounds_dir + R"(/shot.wav"}]},
      {"name": "Scenes_2/Prefabs_1.ab", "dependencies": ["common.ab"], "assets": [
        {"name": "green", "type": "texture", "file": "green.png"},
        {"name": "Cube_Darkfloor", "type": "template", "file": "cube.json"},
        {"name": "Cube_Darkfloor", "type": "text", "file": "hello.txt"}]}]})");
}

// Runs frames until the download is done; false after about ten seconds.
inline bool finish(Engine& engine, Download const& d)
{
    for (int i = 0; i < 2000 && !d.done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.run_frames(1);
    }
    return d.done();
}

// Rewrites the manifest bundle with its entries stored, not deflated, and
// changes one hex digit of the SHA-256 recorded for `bundle` in the file's
// bytes: a damaged byte that still reads as a manifest unless its CRC is
// checked. False when the digest is not found.
inline bool damage_manifest_digest(std::filesystem::path const& manifest_bundle, std::string const& bundle)
{
    std::vector<std::pair<std::string, std::string>> entries;
    {
        int code = 0;
        zip_t* za = zip_open(manifest_bundle.c_str(), ZIP_RDONLY, &code);
        if (!za)
            return false;
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
            std::string text(static_cast<std::size_t>(st.size), '\0');
            zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
            zip_fread(f, text.data(), st.size);
            zip_fclose(f);
            entries.emplace_back(st.name, std::move(text));
        }
        zip_close(za);
    }
    std::filesystem::remove(manifest_bundle);
    int code = 0;
    zip_t* za = zip_open(manifest_bundle.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za)
        return false;
    for (auto const& [name, text] : entries) {
        zip_source_t* src = zip_source_buffer(za, text.data(), text.size(), 0);
        zip_int64_t idx = zip_file_add(za, name.c_str(), src, 0);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0)
        return false;
    auto bytes = read_bytes(manifest_bundle);
    std::string const name = "\"name\": \"" + bundle + "\"";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    std::string const key = "\"sha256\": \"";
    at = std::search(at, bytes.end(), key.begin(), key.end());
    if (at == bytes.end())
        return false;
    auto& digit = at[static_cast<long>(key.size())];
    digit = digit == '0' ? '1' : '0';
    write_bytes(manifest_bundle, bytes);
    return true;
}

} // namespace reef::test
