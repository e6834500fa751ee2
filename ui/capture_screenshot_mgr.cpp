/*
 * Turns a button press into a PNG in the shared pictures folder. The press picks a free name,
 * reserves it in m_pending and starts a routine that captures at the end of the frame, writes the
 * file a frame later and then calls the media scanner. The reservation covers the gap in which a
 * name is taken but its file is not on disk yet, and it ends with the routine.
 */
#include "ui/capture_screenshot_mgr.hpp"

#include "engine/base/error_text.hpp"
#include "engine/base/log.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/platform/device.hpp"
#include "ui/screen_grab.hpp"
#include "ui/storage_root.hpp"

#include <cstdio>
#include <filesystem>

using namespace reef;

namespace {

constexpr int max_same_stamp = 100;

// Drops the reservation when the routine's frame is destroyed, so an early co_return frees the
// name too.
struct PendingName {
    std::set<std::string>& pending;
    std::string name;
    ~PendingName() { pending.erase(name); }
};

} // namespace

CaptureScreenshotMgr::CaptureScreenshotMgr()
{
    add_operation("CaptureScreenshot", &CaptureScreenshotMgr::CaptureScreenshot);
}

// A copy has no captures of its own under way.
CaptureScreenshotMgr::CaptureScreenshotMgr(CaptureScreenshotMgr const& other)
    : Cloneable(other), text(other.text), _name(other._name), _path(other._path), clock(other.clock)
{
}

std::string CaptureScreenshotMgr::GetCurTime() const
{
    CivilTime t = civil_time(clock());
    char buf[32];
    // The zero padding keeps the fields at fixed places: 5 March 2024, 07:09:11 becomes
    // 20240305070911.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

std::string CaptureScreenshotMgr::unused_name(std::string const& stamp) const
{
    std::string dir = storage_root(persistent_data_path()) + pictures_folder;
    // For that stamp the tries are Screenshot_20240305070911.png, then the same with _2, up to
    // _100. A folder that does not exist yet counts as having the name free. When all are taken,
    // the empty result tells the caller to give up.
    for (int n = 1; n <= max_same_stamp; ++n) {
        std::string name = "Screenshot_" + stamp + (n == 1 ? "" : "_" + std::to_string(n)) + ".png";
        std::error_code ec;
        if (!m_pending.contains(name) && !std::filesystem::exists(dir + name, ec))
            return name;
    }
    return {};
}

void CaptureScreenshotMgr::CaptureScreenshot()
{
    std::string stamp = GetCurTime();
    std::string name = unused_name(stamp);
    if (name.empty()) {
        log_error("CaptureScreenshotMgr: " + std::to_string(max_same_stamp) + " screenshots stamped " + stamp +
                  " already exist; this one is not taken");
        return;
    }
    _name = name;
    _path = pictures_folder;
    // Reserved before the routine starts: the routine's guard erases the name, and a second press
    // within the same second must find it taken.
    m_pending.insert(_name);
    start_routine(CutImage(_name));
    if (text)
        text->set_text(text->text() + "\r\n图片保存地址" + storage_root(persistent_data_path()) + _path + _name);
}

// The name is passed by value because a later press may overwrite _name while this routine is
// suspended.
Routine CaptureScreenshotMgr::CutImage(std::string name)
{
    PendingName pending{m_pending, name};
    co_await end_of_frame();
    ScreenPicture tex;
    std::string error;
    if (!screen_grab().capture(engine(), 1, tex, error)) {
        not_saved("screenshot " + name + " not taken: " + error);
        co_return;
    }
    co_await next_frame();
    std::string full = storage_root(persistent_data_path()) + _path + name;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
    if (ec) {
        not_saved("cannot make the folder for " + full + ": " + ec.message());
        co_return;
    }
    if (!screen_grab().write_png(tex, full, error)) {
        not_saved("screenshot not saved: " + error);
        co_return;
    }
    // The picture is already on disk here, so a bridge failure is only logged and not reported as
    // an unsaved picture.
    try {
        ScanFile({full});
    } catch (...) {
        log_error("CaptureScreenshotMgr: " + full +
                  " saved, but the media scanner was not told: " + error_text(std::current_exception()));
    }
}

void CaptureScreenshotMgr::not_saved(std::string const& why)
{
    log_error("CaptureScreenshotMgr: " + why);
    // The path line went up before the file existed; this one says it failed.
    if (text)
        text->set_text(text->text() + "\r\n图片保存失败 " + why);
}

void CaptureScreenshotMgr::ScanFile(std::vector<std::string> const& path)
{
    // The handles release themselves on every way out.
    JavaObject activity = JavaClass(java_player_class).get_static<JavaObject>("currentActivity");
    JavaObject connection = JavaClass("android.media.MediaScannerConnection").new_object({activity, nullptr});
    // The two nulls are the MIME types, which Android then infers from the file extension, and the
    // completion callback.
    connection.call_static("scanFile", {activity, path, nullptr, nullptr});
    if (!path.empty() && text)
        text->set_text(text->text() + "\r\n刷新相册 " + path[0]);
}
