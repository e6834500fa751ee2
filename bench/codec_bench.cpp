// The binary codec's generic walkers, each timed beside its limit in the
// same iteration: decode + flatten of 鱼爆炸 against formatting its eleven
// fields with std::to_chars into a stack buffer (once with the sample's
// few-bit floats, once with floats that need a digit search); a batch of new fish against
// the same fish decoded one by one; encoding 鱼爆炸 against a memcpy encoder
// returning a fresh byte vector, and every class against a fresh vector
// copied from its prepared wire bytes (allocation and copy, nothing else).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/side_by_side.hpp"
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

using reef::bench::side_by_side;

// The goals of bench/README.md: flattening within 1.5x of formatting the
// fields alone, a batch within 1.2x of its fish one by one, encoding within 2x.
constexpr double flatten_goal = 1.5;
constexpr double batch_goal = 1.2;
constexpr double encode_goal = 2.0;

void format_explosion_limit(std::vector<std::uint8_t> const& payload)
{
    {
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

void BM_FlattenExplosion(benchmark::State& state)
{
    auto const payload = act_send::f_obj_to_byte(sample_explosion());
    side_by_side(
        state, 1000, flatten_goal, [&] { benchmark::DoNotOptimize(act_send::f_act_data(payload)); },
        [&] { format_explosion_limit(payload); });
}
BENCHMARK(BM_FlattenExplosion)->UseManualTime();

// A float with more than 8 binary fraction digits (2 decimals of a random
// amount), so it takes a digit search on both sides: ours and the
// library's.
float non_dyadic(std::mt19937& rng, std::uint32_t range)
{
    for (;;) {
        float const v = static_cast<float>(rng() % range) / 100.0f;
        if (std::ldexp(v, 8) != std::floor(std::ldexp(v, 8)))
            return v;
    }
}

// The same against 64 explosions cycled, every float of them non-dyadic:
// what the dictionary costs when the float texts get no quick path.
void BM_FlattenExplosionNonDyadic(benchmark::State& state)
{
    std::mt19937 rng(5);
    std::vector<std::vector<std::uint8_t>> payloads;
    for (int i = 0; i < 64; ++i) {
        鱼爆炸 m;
        m.id = static_cast<std::int32_t>(rng() % 1000000);
        m.zd_bs = non_dyadic(rng, 100000);
        m.yu_bs = static_cast<std::uint16_t>(rng() % 500);
        m.th = static_cast<std::uint8_t>(rng() % 8);
        m.money = non_dyadic(rng, 100000000);
        m.dec_money = non_dyadic(rng, 100000);
        m.add_money = non_dyadic(rng, 10000000);
        m.diamond = non_dyadic(rng, 1000000);
        m.dec_diamond = non_dyadic(rng, 10000);
        m.add_diamond = non_dyadic(rng, 10000);
        payloads.push_back(act_send::f_obj_to_byte(m));
    }
    std::size_t ours_at = 0, limit_at = 0;
    side_by_side(
        state, 1000, flatten_goal,
        [&] { benchmark::DoNotOptimize(act_send::f_act_data(payloads[ours_at++ % payloads.size()])); },
        [&] { format_explosion_limit(payloads[limit_at++ % payloads.size()]); });
}
BENCHMARK(BM_FlattenExplosionNonDyadic)->UseManualTime();

std::vector<产生新鱼> sample_fish(int n)
{
    std::mt19937 rng(3);
    std::vector<产生新鱼> fish(static_cast<std::size_t>(n));
    for (auto& f : fish) {
        f.id = static_cast<std::int32_t>(rng() % 1000000);
        f.bh = static_cast<std::uint16_t>(rng() % 40);
        f.xl = static_cast<std::uint8_t>(rng() % 8);
        f.bs = static_cast<std::uint16_t>(rng() % 500);
        f.wjd = static_cast<float>(rng() % 3600) / 10.0f;
        f.start_time = *reef::make_date_time({2025, 6, 1, 12, 30, 15, 250'000'0});
        f.yz_str = std::to_string(rng() % 1000);
        f.yz_str.insert(f.yz_str.begin(), 'r');
    }
    return fish;
}

// A batch of new fish (kind 11: a count, then each fish with its kind byte)
// against the same fish arriving one by one.
void BM_FlattenFishBatch(benchmark::State& state)
{
    auto const fish = sample_fish(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> batch{11, static_cast<std::uint8_t>(fish.size()),
                                    static_cast<std::uint8_t>(fish.size() >> 8)};
    std::vector<std::vector<std::uint8_t>> singles;
    for (auto const& f : fish) {
        singles.push_back(act_send::f_obj_to_byte(f));
        batch.insert(batch.end(), singles.back().begin(), singles.back().end());
    }
    side_by_side(
        state, 20, batch_goal, [&] { benchmark::DoNotOptimize(act_send::f_act_data(batch)); },
        [&] {
            for (auto const& one : singles)
                benchmark::DoNotOptimize(act_send::f_act_data(one));
        });
    state.counters["fish"] = static_cast<double>(fish.size());
}
BENCHMARK(BM_FlattenFishBatch)->Arg(1)->Arg(10)->Arg(100)->UseManualTime();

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

void BM_EncodeExplosion(benchmark::State& state)
{
    auto const m = sample_explosion();
    side_by_side(
        state, 1000, encode_goal, [&] { benchmark::DoNotOptimize(act_send::f_obj_to_byte(m)); },
        [&] { benchmark::DoNotOptimize(hand_encode(m)); });
}
BENCHMARK(BM_EncodeExplosion)->UseManualTime();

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
    auto const wire = act_send::f_obj_to_byte(msg);
    side_by_side(
        state, 1000, encode_goal, [&] { benchmark::DoNotOptimize(act_send::f_obj_to_byte(msg)); },
        [&] { benchmark::DoNotOptimize(std::vector<std::uint8_t>(wire.begin(), wire.end())); });
}
BENCHMARK(BM_EncodeClass)->DenseRange(1, 10)->DenseRange(12, 18)->Arg(23)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
