/*
 * Covers both overloads of error_text with a system error, a plain exception and a thrown value of
 * another type.
 */
#include "engine/base/error_text.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace reef {
namespace {

TEST(ErrorText, SystemErrorsGiveTheirMessageWithoutTheOperation)
{
    std::system_error refused(std::make_error_code(std::errc::connection_refused), "connect");
    // The expected text comes from the same code, since its wording varies between platforms.
    EXPECT_EQ(error_text(refused), std::make_error_code(std::errc::connection_refused).message());
    EXPECT_EQ(error_text(std::make_exception_ptr(refused)), error_text(refused));
    EXPECT_EQ(error_text(std::runtime_error("file not exist: a")), "file not exist: a");
    EXPECT_EQ(error_text(std::make_exception_ptr(std::runtime_error("bad"))), "bad");
    // An int reaches the catch-all handler.
    EXPECT_EQ(error_text(std::make_exception_ptr(42)), "unknown exception");
}

} // namespace
} // namespace reef
