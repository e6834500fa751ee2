// Bundle bytes can come from any URL the download object reads (remote ones
// are not covered by a manifest). Opening them and loading every asset they
// index must fail with a reason or succeed, never misbehave.
#include "engine/assets/asset_bundle.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/engine.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool quiet = (reef::set_log_to_stderr(false), true);
    (void)quiet;
    static reef::Engine engine;
    static reef::AssetStore store(engine);
    std::string error;
    auto bundle = reef::AssetBundle::open_bytes(store, std::vector<std::uint8_t>(data, data + size), "fuzz", error);
    if (!bundle) {
        if (error.empty())
            std::abort();
        return 0;
    }
    for (auto const& name : bundle->asset_names())
        if (!bundle->load(name, std::nullopt, error) && error.empty())
            std::abort();
    bundle->unload(reef::UnloadAssets::destroy);
    if (store.size() != 0)
        std::abort();
    return 0;
}
