/*
 * Turns failures into text: error_text gives the plain message for logs, and player_network_text
 * maps such raw text to a short sentence by searching it for known fragments.
 */
#include "engine/base/error_text.hpp"

#include <cctype>

#include <system_error>

namespace reef {

std::string error_text(std::exception const& e)
{
    if (auto const* se = dynamic_cast<std::system_error const*>(&e))
        return se->code().message();
    return e.what();
}

// e has to hold an exception, since rethrowing a null pointer is undefined. Throwing it again is
// what gives access to its type.
std::string error_text(std::exception_ptr const& e)
{
    try {
        std::rethrow_exception(e);
    } catch (std::exception const& ex) {
        return error_text(ex);
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace reef

namespace reef {

std::string player_network_text(std::string const& raw)
{
    std::string lower(raw);
    // tolower is undefined for negative values, which bytes above 0x7f can be as plain char; hence
    // the cast.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Known {
        char const* part;
        char const* text;
    };
    // Most specific first: a refused connection also "couldn't connect".
    static constexpr Known known[] = {
        {"refused", "服务器拒绝连接 (服务器未启动?)"},
        {"timed out", "连接超时"},
        {"timeout", "连接超时"},
        {"unreachable", "网络不可达"},
        {"no route", "无法到达服务器"},
        {"reset", "连接被服务器重置"},
        {"resolve", "找不到服务器地址"},
        {"name or service not known", "找不到服务器地址"},
        {"certificate", "安全连接失败: 证书无法验证"},
        {"ssl", "安全连接失败"},
        {"tls", "安全连接失败"},
        {"end of file", "服务器关闭了连接"},
        {"closed", "服务器关闭了连接"},
        {"broken pipe", "服务器关闭了连接"},
        {"couldn't connect", "无法连接服务器"},
        {"status 5", "服务器出错, 请稍后再试"},
        {"status 4", "服务器拒绝了请求"},
    };
    // The first match wins: "SSL certificate problem" holds both "certificate" and "ssl" and gets
    // the certificate text.
    for (auto const& k : known)
        if (lower.find(k.part) != std::string::npos)
            return k.text;
    return "网络错误";
}

} // namespace reef
