#pragma once
// A string-to-string dictionary that keeps insertion order. JSON frames, the
// relay's cookie object and the settings file are written in that order, and
// replacing a value keeps its place. Small by nature (tens of entries), so a
// vector with linear lookup beats a hash map here.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace reef {

class Dict {
public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = std::vector<value_type>::iterator;

    Dict() = default;
    Dict(std::initializer_list<value_type> init)
    {
        for (auto const& kv : init)
            set(kv.first, kv.second);
    }

    // Inserts at the end, or replaces in place.
    void set(std::string_view key, std::string value)
    {
        if (auto* v = find_value(key)) {
            *v = std::move(value);
            return;
        }
        m_items.emplace_back(std::string(key), std::move(value));
    }

    // Inserts at the end without looking for the key, for a caller that
    // builds a dictionary of keys it knows to be distinct.
    // Key and value are made in place (the value from anything a string is
    // made from).
    template <class V> void append_new(std::string_view key, V&& value)
    {
        m_items.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::forward<V>(value)));
    }

    // Texts of at most short_text_max characters, each with
    // short_text_max + 1 readable bytes at its start.
    static constexpr std::size_t short_text_max = 15;

    // append_new for a short key and value: each string is made from a
    // fixed-size read, then cut to its length, so no call to memcpy of a
    // runtime length is made for either (which was most of what an entry
    // cost).
    void append_short(char const* key, std::size_t key_size, char const* value, std::size_t value_size)
    {
        constexpr std::integral_constant<std::size_t, short_text_max> fixed;
        auto& kv = m_items.emplace_back(std::piecewise_construct, std::forward_as_tuple(key, fixed),
                                        std::forward_as_tuple(value, fixed));
        kv.first.erase(key_size);
        kv.second.erase(value_size);
    }

    std::string& operator[](std::string_view key)
    {
        if (auto* v = find_value(key))
            return *v;
        m_items.emplace_back(std::string(key), std::string());
        return m_items.back().second;
    }

    bool contains(std::string_view key) const { return find_value(key) != nullptr; }

    std::optional<std::string> get(std::string_view key) const
    {
        if (auto const* v = find_value(key))
            return *v;
        return std::nullopt;
    }

    // The value, or "" when the key is missing.
    std::string const& value_or_empty(std::string_view key) const
    {
        static std::string const empty;
        auto const* v = find_value(key);
        return v ? *v : empty;
    }

    std::string* find_value(std::string_view key)
    {
        for (auto& kv : m_items)
            if (kv.first == key)
                return &kv.second;
        return nullptr;
    }
    std::string const* find_value(std::string_view key) const
    {
        for (auto const& kv : m_items)
            if (kv.first == key)
                return &kv.second;
        return nullptr;
    }

    bool erase(std::string_view key)
    {
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->first == key) {
                m_items.erase(it);
                return true;
            }
        }
        return false;
    }

    void clear() { m_items.clear(); }
    void reserve(std::size_t n) { m_items.reserve(n); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }

    bool operator==(Dict const&) const = default;

private:
    std::vector<value_type> m_items;
};

} // namespace reef
