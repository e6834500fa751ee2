#pragma once
// A small stand-in for reflection over public properties: a type lists its
// properties, in its own order, as name + type description + reader. The
// readers capture the object they came from, so a list is valid only while
// that object lives. Used by pf::f_getProperties; any thread that may read the
// object.
#include <any>
#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/date_time.hpp"

namespace reef {

struct PropertyType {
    std::string_view name; // "Int32", "String", "List", ...
    bool is_value_type = false;
};

// How a property's type presents itself. Numbers, bool, enums and DateTime
// are value types, std::string is "String"; any other type is "Object" unless
// it specialises this template.
template <class V> struct PropertyTraits {
    static constexpr PropertyType type{"Object", false};
};

template <class V> constexpr PropertyType property_type_of()
{
    using T = std::remove_cvref_t<V>;
    if constexpr (std::same_as<T, bool>)
        return {"Boolean", true};
    else if constexpr (std::same_as<T, char>)
        return {"Char", true};
    else if constexpr (std::signed_integral<T>)
        return {sizeof(T) == 1 ? "SByte" : sizeof(T) == 2 ? "Int16" : sizeof(T) == 4 ? "Int32" : "Int64", true};
    else if constexpr (std::unsigned_integral<T>)
        return {sizeof(T) == 1 ? "Byte" : sizeof(T) == 2 ? "UInt16" : sizeof(T) == 4 ? "UInt32" : "UInt64", true};
    else if constexpr (std::same_as<T, float>)
        return {"Single", true};
    else if constexpr (std::floating_point<T>)
        return {"Double", true};
    else if constexpr (std::is_enum_v<T>)
        return {"Enum", true};
    else if constexpr (std::same_as<T, DateTime>)
        return {"DateTime", true};
    else if constexpr (std::same_as<T, std::string>)
        return {"String", false};
    else
        return PropertyTraits<T>::type;
}

struct Property {
    std::string name;
    PropertyType type;
    std::function<std::any()> read;
};

// A field read when the property is read.
template <class V>
requires(!std::invocable<V const&>) Property property(std::string name, V const& field)
{
    return {std::move(name), property_type_of<V>(), [&field] { return std::any(field); }};
}
// The reader would outlive a temporary; use the getter form for values.
template <class V>
requires(!std::invocable<V const&>) Property property(std::string name, V const&& field)
= delete;

// A computed property; the getter runs on every read.
template <std::invocable G> Property property(std::string name, G getter)
{
    using V = std::remove_cvref_t<std::invoke_result_t<G>>;
    return {std::move(name), property_type_of<V>(), [g = std::move(getter)] { return std::any(V(g())); }};
}

// Implemented by types that expose their public properties; the list follows
// the object's actual type.
class PropertySource {
public:
    virtual ~PropertySource() = default;
    virtual std::vector<Property> properties() const = 0;
};

// Name → value, in the order the properties were listed.
using PropertyValues = std::vector<std::pair<std::string, std::any>>;

} // namespace reef
