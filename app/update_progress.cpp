/*
 * Follows one download at a time from frame to frame. on_frame looks for a gate with a download,
 * holds it weakly, draws when the step changes and draws a last line when it is done. m_reported
 * remembers the finished download, so that a gate still holding it does not get its last line
 * printed again.
 */
#include "app/update_progress.hpp"

#include "startup/login.hpp"

#include <unistd.h>

#include <cmath>

namespace reef {
namespace {

login* find_gate(Engine const& engine)
{
    for (auto const& root : engine.roots())
        if (auto* gate = root->get_component_in_children<login>())
            return gate;
    return nullptr;
}

} // namespace

UpdateProgress::UpdateProgress(std::FILE* out) : m_out(out), m_tty(::isatty(::fileno(out)) == 1) {}

std::string UpdateProgress::bar(float progress, std::uint64_t bytes, std::string const& url)
{
    constexpr int width = 30;
    // A progress that is not finite counts as 0, since converting NaN to int is undefined. Both
    // conversions cut downwards: 0.25 gives 7 of 30 marks (7.5) and 25%.
    float p = std::isfinite(progress) ? std::fmin(std::fmax(progress, 0.0f), 1.0f) : 0.0f;
    int filled = static_cast<int>(p * width);
    char amount[64];
    std::snprintf(amount, sizeof amount, "] %3d%% %7.1f MiB ", static_cast<int>(p * 100.0f),
                  static_cast<double>(bytes) / (1024.0 * 1024.0));
    // Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole URL is shown.
    return "update [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '.') + amount + url.substr(url.rfind('/') + 1);
}

void UpdateProgress::draw(Download const& d, bool final)
{
    // A successful end shows 100% whatever progress() says; a failed one keeps the point it
    // reached.
    std::string line =
        bar(final && !d.has_error() ? 1.0f : d.progress(), final ? d.bytes().size() : d.bytes_downloaded(), d.url());
    if (final && d.has_error())
        line += " failed: " + d.error();
    if (m_tty) {
        // The carriage return goes back to the line's start, and the escape sequence clears what a
        // longer earlier line left behind.
        std::fprintf(m_out, "\r%s\033[K%s", line.c_str(), final ? "\n" : "");
        m_open_line = !final;
    } else {
        std::fprintf(m_out, "%s\n", line.c_str());
    }
    std::fflush(m_out);
}

void UpdateProgress::on_frame(Engine const& engine)
{
    auto current = m_download.lock();
    if (!current && m_open_line) {
        // The download went with its gate (a scene load) before it finished.
        std::fputc('\n', m_out);
        m_open_line = false;
    }
    if (!current) {
        login* gate = find_gate(engine);
        if (!gate || !gate->downloadOperation)
            return;
        if (gate->downloadOperation->done()) {
            // A small download can finish between two frames: its last line
            // still comes, once.
            if (m_reported.lock() != gate->downloadOperation) {
                draw(*gate->downloadOperation, true);
                m_reported = gate->downloadOperation;
            }
            return;
        }
        current = gate->downloadOperation;
        m_download = current;
        // No real step equals -1, so the first line is drawn even at 0%.
        m_last_step = -1;
    }
    if (current->done()) {
        draw(*current, true);
        m_reported = current;
        m_download.reset();
        return;
    }
    // Progress 0.37 is step 37 on a terminal but step 3 in a file, where the next line comes at
    // 0.4.
    int step = static_cast<int>(current->progress() * (m_tty ? 100.0f : 10.0f));
    if (step != m_last_step) {
        m_last_step = step;
        draw(*current, false);
    }
}

} // namespace reef
