#include "engine/assets/asset.hpp"
#include "engine/assets/asset_store.hpp"
#include "engine/scene/engine.hpp"

#include <png.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace reef;

namespace {

constexpr int side = 256;

std::uint32_t pixel_at(int x, int y) { return 0xff000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x40u; }

std::vector<std::uint8_t> gradient_png()
{
    std::vector<std::uint32_t> argb;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            argb.push_back(pixel_at(x, y));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_BGRA; // the little-endian word 0xAARRGGBB
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, argb.data(), 0, nullptr))
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, argb.data(), 0, nullptr))
        return {};
    bytes.resize(size);
    return bytes;
}

} // namespace

// The renderer decodes a texture on worker threads while the main thread
// runs on and may destroy it (its bundle unloaded): every decode under way
// ends with the whole picture, every later one says the texture is gone.
TEST(TextureAssetThreads, DecodesBesideItsDestructionEndWholeOrSayItIsGone)
{
    auto png = gradient_png();
    ASSERT_FALSE(png.empty());
    Engine engine;
    AssetStore store(engine);
    auto asset = std::static_pointer_cast<TextureAsset>(
        store.adopt(std::make_unique<TextureAsset>("pic", side, side, std::move(png)), 0));
    std::atomic<int> whole{0}, gone{0}, wrong{0};
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Until this thread has seen it gone (or the deadline).
            for (bool seen_gone = false; !seen_gone && std::chrono::steady_clock::now() < deadline;) {
                std::vector<std::uint32_t> pixels;
                std::string error;
                if (asset->decode(pixels, error)) {
                    bool const right = pixels.size() == std::size_t(side) * side &&
                                       pixels[std::size_t(200) * side + 100] == pixel_at(100, 200);
                    ++(right ? whole : wrong);
                } else {
                    seen_gone = error.find("destroyed") != std::string::npos;
                    ++(seen_gone ? gone : wrong);
                }
            }
        });
    while (whole < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(store.destroy(*asset));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(whole, 4);
    EXPECT_EQ(gone, 4);
}
