#pragma once
// NativeShareScript: a button captures the screen at twice its size into
// "screenshot.png" of the data directory and opens Android's share chooser
// with the picture and a challenge text. The overlay CanvasShareObj stays up
// from the press until the app has its focus back; presses meanwhile are
// ignored (isProcessing is set before the press returns).
//
// The intent says "image/jpeg" although the file is PNG: share targets that
// registered for JPEG only are offered too. In the engine's editor there is
// no chooser: the share waits only for the focus. A capture or a bridge call
// that fails leaves one error line in the engine log and ends the share at
// once (overlay off, ready for the next press), so a failed share never
// offers a stale or missing picture and never waits for a focus change that
// cannot come. Main thread only; focus arrives through the engine's focus
// hook.
#include "engine/scene/engine.hpp"

#include <string>

class NativeShareScript : public reef::Cloneable<NativeShareScript> {
public:
    static constexpr char const* file_name = "screenshot.png";
    static constexpr char const* share_text = "Can you beat my score?";
    static constexpr char const* chooser_title = "Share to developer.";
    static constexpr char const* mime_type = "image/jpeg";
    static constexpr int super_size = 2;

    reef::SceneObject* CanvasShareObj = nullptr;
    bool isProcessing = false;
    bool isFocus = false;

    NativeShareScript();
    void OnShareBtnPress();
    reef::Routine ShareScreenshot();
    void on_focus_changed(bool focused) override { isFocus = focused; }

private:
    void open_chooser(std::string const& destination);
    void finish();
};
