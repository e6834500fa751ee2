#pragma once
// Handing the player over to another installed Android app, and the system
// clipboard, for the utility class. Main thread. Launching goes through the
// engine's Java bridge and never fails towards the caller: a missing app, no
// activity or an error on the Android side has no visible effect and no log.
#include <optional>
#include <string_view>

namespace pf {

// Starts the launcher activity of the package, if it is installed and has one.
// An absent or empty name starts nothing.
void openPackage(std::optional<std::string_view> pkgName);

// The Alipay app.
void f_go_zfb();
// The WeChat app.
void f_go_wx();

// Puts str on the system clipboard, replacing what was there.
void f_copy_txt_to_jqb(std::string_view str);

} // namespace pf
