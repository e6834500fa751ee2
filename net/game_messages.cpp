/*
 * Turns a class name or a kind byte into a fresh GameMessage, and a message back into its class
 * name. The lookup tables are built at compile time from the variant's own alternatives: factories
 * and names share the variant's index, and kind_index maps a kind byte to that index. Static
 * assertions stop the build when the kinds are out of order or disagree with the classless list.
 */
#include "net/game_messages.hpp"

#include <array>
#include <utility>

namespace reef::wire {
namespace {

using Factory = GameMessage (*)();

template <std::size_t... I> constexpr auto make_factories(std::index_sequence<I...>)
{
    return std::array<Factory, sizeof...(I)>{+[]() -> GameMessage { return GameMessage(std::in_place_index<I>); }...};
}

template <std::size_t... I> constexpr auto make_names(std::index_sequence<I...>)
{
    return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, GameMessage>::name...};
}

template <std::size_t... I> constexpr auto make_kind_index(std::index_sequence<I...>)
{
    // Holds variant positions by kind, with -1 for no class: kind 12 gives 10, because kind 11 has
    // no class. A signed byte has room for positions up to 127.
    std::array<std::int8_t, 256> index{};
    index.fill(-1);
    ((index[std::variant_alternative_t<I, GameMessage>::kind] = static_cast<std::int8_t>(I)), ...);
    return index;
}

constexpr auto all = std::make_index_sequence<std::variant_size_v<GameMessage>>{};
constexpr auto factories = make_factories(all);
constexpr auto names = make_names(all);
constexpr auto kind_index = make_kind_index(all);

// Strictly rising, so two classes sharing a kind fail as well; in kind_index the later one would
// overwrite the earlier.
template <std::size_t... I> constexpr bool in_kind_order(std::index_sequence<I...>)
{
    constexpr std::array<std::uint8_t, sizeof...(I)> kinds{std::variant_alternative_t<I, GameMessage>::kind...};
    for (std::size_t i = 1; i < kinds.size(); ++i)
        if (kinds[i - 1] >= kinds[i])
            return false;
    return true;
}
static_assert(in_kind_order(all), "GameMessage lists its classes in kind order");

// The header's list of kinds without a class; a class added or renumbered
// fails here until that list (and its comment) say the same.
constexpr std::array<std::uint8_t, 6> classless_kinds{0, fish_batch_kind, 19, 20, 21, 22};
constexpr unsigned highest_kind = 23;

constexpr bool classless_kinds_match()
{
    for (unsigned k = 0; k < kind_index.size(); ++k) {
        // Kinds above highest_kind count as classless, so a new class of kind 24 fails here until
        // highest_kind is raised.
        bool listed = k > highest_kind;
        for (auto const c : classless_kinds)
            listed = listed || c == k;
        if (listed != (kind_index[k] < 0))
            return false;
    }
    return true;
}
static_assert(classless_kinds_match(), "the kinds without a class are those the header names");

} // namespace

std::optional<GameMessage> make_message(std::string_view name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return factories[i]();
    return std::nullopt;
}

std::optional<GameMessage> make_message_of_kind(std::uint8_t kind)
{
    // A byte cannot go past the table's 256 entries, so no range check is needed.
    auto const i = kind_index[kind];
    if (i < 0)
        return std::nullopt;
    return factories[static_cast<std::size_t>(i)]();
}

std::string_view class_name(GameMessage const& message) { return names[message.index()]; }

} // namespace reef::wire
