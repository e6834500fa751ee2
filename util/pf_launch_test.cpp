/*
 * Checks clipboard copying through a pair of callbacks backed by a local string.
 */
#include "util/pf_launch.hpp"

#include "engine/platform/clipboard.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PfClipboard, CopyReplacesTheClipboardText)
{
    std::string window = "before";
    reef::set_window_clipboard([&] { return window; }, [&](std::string const& t) { window = t; });
    pf::f_copy_txt_to_jqb("推广码 8866");
    EXPECT_EQ(reef::clipboard_text(), "推广码 8866");
    pf::f_copy_txt_to_jqb("");
    EXPECT_EQ(reef::clipboard_text(), "");
    // The callbacks refer to window, so they must go before it does.
    reef::set_window_clipboard({}, {});
}

} // namespace
