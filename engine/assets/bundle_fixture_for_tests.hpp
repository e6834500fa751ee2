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

} // namespace reef::test
