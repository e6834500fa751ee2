#pragma once
// The engine's text-editing service: one text with a selection, and copy of
// the selection to the clipboard. Main thread. Offsets are bytes of UTF-8.
#include <cstddef>
#include <string>

namespace reef {

class TextEditor {
public:
    // Replaces the whole content; the selection becomes empty at the end.
    void set_text(std::string text);
    std::string const& text() const { return m_text; }

    void select_all();
    std::string selected_text() const;

    // Puts the selection on the clipboard, replacing what was there.
    void copy() const;

private:
    std::string m_text;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace reef
