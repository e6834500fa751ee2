#pragma once
// The system clipboard as the client sees it: the window system's clipboard
// when a window layer has installed one, otherwise the file "clipboard.txt" of
// the data directory (in memory when there is no data directory). Main thread;
// the file fallback is also safe from other threads.
#include <functional>
#include <string>

namespace reef {

void set_clipboard_text(std::string const& text);
std::string clipboard_text();

// Installed by the window layer while a window exists; empty functions go back
// to the file.
void set_window_clipboard(std::function<std::string()> get, std::function<void(std::string const&)> set);

} // namespace reef
