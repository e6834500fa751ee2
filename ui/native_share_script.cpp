/*
 * Shares a screenshot through Android's chooser. A press shows the overlay and starts one routine
 * that captures, writes the file, opens the chooser and waits for the focus to return.
 * isProcessing is held from the routine's first step to finish(), which the failure paths call as
 * well, so a new press is accepted only after that.
 */
#include "ui/native_share_script.hpp"

#include "engine/base/error_text.hpp"
#include "engine/base/log.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/platform/device.hpp"
#include "ui/screen_grab.hpp"

#include <filesystem>

using namespace reef;

NativeShareScript::NativeShareScript() { add_operation("OnShareBtnPress", &NativeShareScript::OnShareBtnPress); }

void NativeShareScript::OnShareBtnPress()
{
    if (isProcessing)
        return;
    if (CanvasShareObj)
        CanvasShareObj->set_active(true);
    start_routine(ShareScreenshot());
}

Routine NativeShareScript::ShareScreenshot()
{
    isProcessing = true;
    co_await end_of_frame();
    std::string destination = (std::filesystem::path(persistent_data_path()) / file_name).string();
    ScreenPicture picture;
    std::string error;
    // The || skips the write when the capture failed, so error holds the reason from the step that
    // failed.
    if (!screen_grab().capture(engine(), super_size, picture, error) ||
        !screen_grab().write_png(picture, destination, error)) {
        log_error("NativeShareScript: nothing shared, the screenshot failed: " + error);
        finish();
        co_return;
    }
    co_await game_seconds(0.3);
    if (!device().in_editor) {
        try {
            open_chooser(destination);
        } catch (...) {
            log_error("NativeShareScript: the share chooser could not be opened: " +
                      error_text(std::current_exception()));
            finish();
            co_return;
        }
        // isFocus can still be true just after startActivity; without this wait the check below
        // could pass before the chooser has taken the focus.
        co_await game_seconds(1);
    }
    auto back = [this] { return isFocus; };
    co_await until(back);
    finish();
}

void NativeShareScript::open_chooser(std::string const& destination)
{
    JavaClass intent_class("android.content.Intent");
    JavaObject intent = intent_class.new_object();
    intent.call<JavaObject>("setAction", {intent_class.get_static<std::string>("ACTION_SEND")});
    JavaObject uri = JavaClass("android.net.Uri").call_static<JavaObject>("parse", {"file://" + destination});
    // The setters change intent itself, so the Intent objects they return are dropped.
    intent.call<JavaObject>("putExtra", {intent_class.get_static<std::string>("EXTRA_STREAM"), uri});
    intent.call<JavaObject>("putExtra", {intent_class.get_static<std::string>("EXTRA_TEXT"), share_text});
    intent.call<JavaObject>("setType", {mime_type});
    JavaObject chooser = intent_class.call_static<JavaObject>("createChooser", {intent, chooser_title});
    JavaObject activity = JavaClass(java_player_class).get_static<JavaObject>("currentActivity");
    activity.call("startActivity", {chooser});
}

void NativeShareScript::finish()
{
    if (CanvasShareObj)
        CanvasShareObj->set_active(false);
    isProcessing = false;
}
