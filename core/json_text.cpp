#include "core/json_text.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace reef {

std::string dict_to_json(Dict const& dict, InvalidUtf8 invalid)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (auto const& [key, value] : dict)
        object[key] = value;
    auto const handler = invalid == InvalidUtf8::fail ? nlohmann::json::error_handler_t::strict
                                                      : nlohmann::json::error_handler_t::replace;
    try {
        return object.dump(-1, ' ', false, handler);
    } catch (nlohmann::json::type_error const& e) {
        throw std::invalid_argument(e.what());
    }
}

} // namespace reef
