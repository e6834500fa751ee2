#pragma once
// CaptureScreenshotMgr: a button saves the drawn frame as a PNG under the
// device's shared pictures folder (storage root + "/Pictures/Screenshots/"),
// asks Android's media scanner to add it to the gallery, and appends both
// steps to an optional status text.
//
// Each capture is a step routine: it reads the frame at the end of the frame
// the button was pressed in, writes the file one frame later, then asks the
// scanner. A capture never replaces an earlier one: the time stamp has all
// its digits (yyyyMMddHHmmss, one clock reading), and a name already on disk
// or still being written gets "_2", "_3", ... The pictures folder is created
// when missing. A failed capture, write or scan leaves one error line in the
// engine log saying why, and no scan request after a failed write; a failed
// capture or write also appends "图片保存失败 " and the reason to the status
// text, after the path line written at the press. Main thread only.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"
#include "util/date_time.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

class CaptureScreenshotMgr : public reef::Cloneable<CaptureScreenshotMgr> {
public:
    static constexpr char const* pictures_folder = "/Pictures/Screenshots/";

    reef::Text* text = nullptr;
    std::string _name;
    std::string _path;
    // The local clock of the time stamp (tests set it).
    std::function<reef::DateTime()> clock = reef::now_local;

    CaptureScreenshotMgr();
    CaptureScreenshotMgr(CaptureScreenshotMgr const& other);

    void CaptureScreenshot();
    std::string GetCurTime() const;
    reef::Routine CutImage(std::string name);
    // Throws reef::JavaError when the bridge fails, after releasing its handles.
    void ScanFile(std::vector<std::string> const& path);

private:
    std::string unused_name(std::string const& stamp) const;
    void not_saved(std::string const& why);
    std::set<std::string> m_pending; // names whose capture has not finished
};
