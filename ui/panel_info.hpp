#pragma once
// Panel_info: an information panel with one message text, an optional close
// callback, an auto-close and an exit watchdog. The watchdog and the
// auto-close are step routines of the panel: deactivating or destroying the
// panel's object stops them before their second step. die_id is the
// watchdog's generation: a newer watchdog or any hide makes an armed one
// harmless. A hide finds the panel's root (hidden_root()) but leaves it on
// screen; the callback or the scene takes it away.
//
// A panel cloned from a template finds its text and close button by path
// below its own object when it is created (the copied pointers would point
// into the template). Main thread only.
#include "core/callbacks.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"
#include "util/date_time.hpp"

#include <string>

class Panel_info : public reef::Cloneable<Panel_info> {
public:
    static constexpr double watchdog_seconds = 20;

    reef::DateTime show_time{};
    int die_id = 0;
    bool user_can_close = true;
    d_callback f_callback;
    reef::Text* text1 = nullptr;
    // Paths below the panel's object, resolved on creation when not empty.
    std::string text1_path;
    std::string close_button_path;

    Panel_info();

    void on_created() override;
    void on_start() override;

    void wait_long_to_die();
    reef::Routine wait_long_to_die2();
    void f_auto_close(int auto_close_second);
    reef::Routine f_close(int auto_close_second);
    void f_close();
    void f_hide_me();
    void f_set_text(std::string const& s1);

    // The object the last hide identified as the panel's root; null before.
    // Like any object pointer, valid until that object is freed.
    reef::SceneObject* hidden_root() const { return m_hidden_root; }
    // The panel's own object when it is a template's clone, else its parent.
    reef::SceneObject* root() const;

private:
    void f_auto_close_text(std::string const& seconds);

    reef::SceneObject* m_hidden_root = nullptr;
};
