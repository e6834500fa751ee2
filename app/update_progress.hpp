#pragma once
// The headless host's view of the self-update: while the Login gate's update
// download runs, a progress bar on the terminal. On a terminal the bar is
// redrawn in place; into a pipe or file a line is written at every tenth, so
// logs stay short. Main thread (a frame hook of the host).
#include "engine/net/download.hpp"
#include "engine/scene/engine.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace reef {

class UpdateProgress {
public:
    explicit UpdateProgress(std::FILE* out);
    void on_frame(Engine const& engine);

    // "update [#####...............]  25%   3.0 MiB hw.apk"
    static std::string bar(float progress, std::uint64_t bytes, std::string const& url);

private:
    void draw(Download const& d, bool final);

    std::FILE* m_out;
    bool m_tty;
    std::weak_ptr<Download> m_download;
    std::weak_ptr<Download> m_reported; // whose last line was drawn
    int m_last_step = -1;
    bool m_open_line = false;
};

} // namespace reef
