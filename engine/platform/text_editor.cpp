/*
 * Keeps a byte range over one string; set_text and select_all both leave m_begin <= m_end <= size,
 * which the substr in selected_text relies on.
 */
#include "engine/platform/text_editor.hpp"

#include "engine/platform/clipboard.hpp"

namespace reef {

void TextEditor::set_text(std::string text)
{
    m_text = std::move(text);
    m_begin = m_end = m_text.size();
}

void TextEditor::select_all()
{
    m_begin = 0;
    m_end = m_text.size();
}

std::string TextEditor::selected_text() const { return m_text.substr(m_begin, m_end - m_begin); }

void TextEditor::copy() const { set_clipboard_text(selected_text()); }

} // namespace reef
