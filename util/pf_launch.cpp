#include "util/pf_launch.hpp"

#include "engine/java/java_bridge.hpp"
#include "engine/platform/text_editor.hpp"

#include <string>

namespace pf {

void openPackage(std::optional<std::string_view> pkgName)
{
    // Declared in the order of the steps, so the handles are released in the
    // reverse order (intent, package manager, activity, player class), also
    // when a step throws.
    try {
        reef::JavaClass player(reef::java_player_class);
        reef::JavaObject activity = player.get_static<reef::JavaObject>("currentActivity");
        reef::JavaObject packageManager = activity.call<reef::JavaObject>("getPackageManager");
        reef::JavaArg name = pkgName ? reef::JavaArg(*pkgName) : reef::JavaArg(nullptr);
        reef::JavaObject intent = packageManager.call<reef::JavaObject>("getLaunchIntentForPackage", {name});
        if (intent)
            activity.call("startActivity", {intent});
    } catch (...) {
        // Absorbed by design: a missing app has no visible effect.
    }
}

void f_go_zfb() { openPackage("com.eg.android.AlipayGphone"); }

void f_go_wx() { openPackage("com.tencent.mm"); }

void f_copy_txt_to_jqb(std::string_view str)
{
    reef::TextEditor editor;
    editor.set_text(std::string(str));
    editor.select_all();
    editor.copy();
}

} // namespace pf
