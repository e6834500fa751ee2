/*
 * Checks which text each kind of exception yields, by reference and through an exception_ptr, and
 * which sentence a player gets for typical raw network messages.
 */
#include "engine/base/error_text.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace reef {
namespace {

TEST(ErrorText, SystemErrorsGiveTheirMessageWithoutTheOperation)
{
    // what() of this error would include "connect"; comparing with the bare message shows that the
    // operation is left out.
    std::system_error refused(std::make_error_code(std::errc::connection_refused), "connect");
    EXPECT_EQ(error_text(refused), std::make_error_code(std::errc::connection_refused).message());
    EXPECT_EQ(error_text(std::make_exception_ptr(refused)), error_text(refused));
    EXPECT_EQ(error_text(std::runtime_error("file not exist: a")), "file not exist: a");
    EXPECT_EQ(error_text(std::make_exception_ptr(std::runtime_error("bad"))), "bad");
    // An int is no std::exception, so it ends in the catch-all branch.
    EXPECT_EQ(error_text(std::make_exception_ptr(42)), "unknown exception");
}

} // namespace
} // namespace reef

TEST(ErrorText, NetworkFailuresReadInChineseForThePlayer)
{
    // The raw texts mix upper and lower case, so the rows also cover the lowering before the
    // search. The last two match no fragment and get the general text.
    struct Case {
        char const* raw;
        char const* shown;
    } const cases[] = {
        {"Connection refused", "服务器拒绝连接 (服务器未启动?)"},
        {"Failed to connect to 127.0.0.1 port 8443 after 0 ms: Couldn't connect to server", "无法连接服务器"},
        {"Connection timed out", "连接超时"},
        {"Network is unreachable", "网络不可达"},
        {"Connection reset by peer", "连接被服务器重置"},
        {"Could not resolve host: nowhere.example", "找不到服务器地址"},
        {"SSL certificate problem: unable to get local issuer certificate", "安全连接失败: 证书无法验证"},
        {"end of file", "服务器关闭了连接"},
        {"HTTP status 503", "服务器出错, 请稍后再试"},
        {"something new", "网络错误"},
        {"", "网络错误"},
    };
    // The raw text is streamed so that a failure names its row.
    for (auto const& c : cases)
        EXPECT_EQ(reef::player_network_text(c.raw), c.shown) << c.raw;
}
