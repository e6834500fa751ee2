// The binary codec's generic walkers against hand-written code for one
// message: decode + flatten of 鱼爆炸 against formatting its eleven fields
// with std::to_chars into a stack buffer, and encoding against a memcpy
// encoder that returns a fresh byte vector.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "net/act_send.hpp"

namespace {

鱼爆炸 sample_explosion()
{
    鱼爆炸 m;
    m.id = 123456;
    m.zd_bs = 10.0f;
    m.yu_bs = 40;
    m.th = 3;
    m.money = 98765.5f;
    m.dec_money = 10.0f;
    m.add_money = 400.0f;
    m.diamond = 12.25f;
    m.dec_diamond = 0.0f;
    m.add_diamond = 0.5f;
    return m;
}

void BM_FlattenExplosion(benchmark::State& state)
{
    auto const payload = act_send::f_obj_to_byte(sample_explosion());
    for (auto _ : state) {
        auto d = act_send::f_act_data(payload);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_FlattenExplosion);

void BM_FormatExplosionLimit(benchmark::State& state)
{
    auto const payload = act_send::f_obj_to_byte(sample_explosion());
    for (auto _ : state) {
        char buf[256];
        char* at = buf;
        char* const end = buf + sizeof buf;
        std::uint8_t const* p = payload.data() + 1;
        auto put_int = [&](auto v) { at = std::to_chars(at, end, v).ptr; };
        auto put_float = [&] {
            float v;
            std::memcpy(&v, p, 4);
            p += 4;
            at = std::to_chars(at, end, v).ptr;
        };
        std::int32_t id;
        std::memcpy(&id, p, 4);
        p += 4;
        put_int(id);
        put_float();
        std::uint16_t yu_bs;
        std::memcpy(&yu_bs, p, 2);
        p += 2;
        put_int(yu_bs);
        put_int(*p++);
        for (int i = 0; i < 6; ++i)
            put_float();
        benchmark::DoNotOptimize(buf);
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_FormatExplosionLimit);

std::vector<std::uint8_t> hand_encode(鱼爆炸 const& m)
{
    std::vector<std::uint8_t> out(36);
    auto* p = out.data();
    p[0] = m.exe;
    std::memcpy(p + 1, &m.id, 4);
    std::memcpy(p + 5, &m.zd_bs, 4);
    std::memcpy(p + 9, &m.yu_bs, 2);
    p[11] = m.th;
    std::memcpy(p + 12, &m.money, 4);
    std::memcpy(p + 16, &m.dec_money, 4);
    std::memcpy(p + 20, &m.add_money, 4);
    std::memcpy(p + 24, &m.diamond, 4);
    std::memcpy(p + 28, &m.dec_diamond, 4);
    std::memcpy(p + 32, &m.add_diamond, 4);
    return out;
}

void BM_EncodeExplosionLimit(benchmark::State& state)
{
    auto const m = sample_explosion();
    for (auto _ : state)
        benchmark::DoNotOptimize(hand_encode(m));
}
BENCHMARK(BM_EncodeExplosionLimit);

void BM_EncodeExplosion(benchmark::State& state)
{
    auto const m = sample_explosion();
    for (auto _ : state)
        benchmark::DoNotOptimize(act_send::f_obj_to_byte(m));
}
BENCHMARK(BM_EncodeExplosion);

// Every class through the variant entry, one class per run.
void BM_EncodeClass(benchmark::State& state)
{
    auto msg = *reef::wire::make_message_of_kind(static_cast<std::uint8_t>(state.range(0)));
    std::visit(
        [](auto& m) {
            if constexpr (requires { m.realname; })
                m.realname = "player";
            if constexpr (requires { m.yz_str; })
                m.yz_str = "route";
        },
        msg);
    state.SetLabel(std::string(reef::wire::class_name(msg)));
    for (auto _ : state)
        benchmark::DoNotOptimize(act_send::f_obj_to_byte(msg));
}
BENCHMARK(BM_EncodeClass)->DenseRange(1, 10)->DenseRange(12, 18)->Arg(23);

} // namespace

BENCHMARK_MAIN();
