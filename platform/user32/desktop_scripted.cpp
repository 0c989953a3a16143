// desktop_scripted.cpp: the scripted desktop of the unit tests.
#include "desktop_scripted.h"

#include "menu.h"

#include "core/core_private.h"

#include <glib.h>

#include <memory>

namespace user32 {
namespace {

// Runs the test's hook, then answers after open_ms, from the main context like a real desktop.
void answer_later(ScriptedDesktop& d, std::function<void()> answer) {
    // Everything the answer needs travels on the heap, since the caller returns before the timeout
    // fires. The desktop is held by a bare pointer and must outlive its pending sources.
    struct Pending {
        ScriptedDesktop* desktop;
        std::function<void()> answer;
    };
    d.open = true;
    auto* pending = new Pending{&d, std::move(answer)}; // owned by the GLib source below
    // Taking ownership first frees the record on return, so the source must run only once. The
    // open flag is cleared before the answer, so that an answer which opens another box leaves it
    // true.
    auto fire = [](gpointer data) -> gboolean {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        p->desktop->open = false;
        p->answer();
        return G_SOURCE_REMOVE;
    };
    if (d.while_open) {
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* desk = static_cast<ScriptedDesktop*>(data);
                // Tested again because the hook may have been cleared since it was queued, and
                // calling an empty std::function throws.
                if (desk->while_open) {
                    desk->while_open();
                }
                return G_SOURCE_REMOVE;
            },
            &d);
    }
    g_timeout_add(static_cast<guint>(d.open_ms), fire, pending);
}

} // namespace

// Gives one entry per item, so an index into the menu is also an index into the result;
// menu_changed relies on this.
std::vector<std::string> menu_texts(const Menu& menu) {
    std::vector<std::string> out;
    for (const MenuItem& item : menu.items) {
        if (item.flags & MF_SEPARATOR) {
            out.push_back("-");
        } else {
            out.push_back(std::string((item.flags & MF_CHECKED) ? "[x] " : "") +
                          core::cp932_to_utf8(item.text));
        }
    }
    return out;
}

bool ScriptedDesktop::show_message_box(HWND owner, const std::string& caption,
                                       const std::string& text, UINT type,
                                       std::function<void(int)> done) {
    boxes.push_back(Box{owner, caption, text, type});
    // With box_answers holding just IDYES, a first MB_YESNO box answers IDYES and a second falls
    // back to IDNO.
    int answer = (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    if (!box_answers.empty()) {
        answer = box_answers.front();
        box_answers.pop_front();
    }
    answer_later(*this, [done, answer] { done(answer); });
    return true;
}

bool ScriptedDesktop::show_popup(Menu& menu, int x, int y, std::function<void(UINT)> done) {
    // The texts are a snapshot taken at opening; later changes to the menu show up in the changes
    // list instead.
    popups.push_back(Popup{menu.handle, x, y, menu_texts(menu)});
    UINT choice = 0;
    if (!menu_choices.empty()) {
        choice = menu_choices.front();
        menu_choices.pop_front();
    }
    answer_later(*this, [done, choice] { done(choice); });
    return true;
}

void ScriptedDesktop::menu_changed(Menu& menu, size_t index) {
    // The index must be below the menu's item count; it is not checked here.
    changes.push_back(menu_texts(menu)[index]);
}

bool ScriptedDesktop::cursor_pos(POINT* point) {
    *point = cursor;
    return true;
}

bool ScriptedDesktop::screen_size(int* w, int* h) {
    *w = width;
    *h = height;
    return true;
}

bool ScriptedDesktop::font_metrics(const std::string& family, int pixels, int* letters,
                                   int* height) {
    // 9 points at 96 pixels per inch gives an entry such as "IPAPGothic 12". The default widths
    // then yield dialog base units of (338 / 26 + 1) / 2 = 7 by 12.
    fonts.push_back(family + " " + std::to_string(pixels));
    *letters = letters_width;
    *height = line_height;
    return true;
}

namespace {

// A scripted dialog: its record in the desktop, and the user's steps, one every open_ms once it
// shows. The steps stop when it is taken down.
class ScriptedDialog final : public DesktopDialog {
  public:
    // The record is kept by index because the dialogs vector may reallocate when another dialog is
    // added.
    ScriptedDialog(ScriptedDesktop& desk, size_t index, std::vector<int> steps, DialogEvents events)
        : desk_(desk), index_(index), steps_(std::move(steps)), events_(std::move(events)) {}
    ~ScriptedDialog() override {
        desk_.dialogs[index_].gone = true;
        *alive_ = false;
    }
    RECT frame_extents() override { return desk_.frame; }
    void move(int x, int y) override { desk_.dialogs[index_].at = POINT{x, y}; }
    void show(int focus_id) override {
        desk_.dialogs[index_].focus = focus_id;
        next();
    }
    bool frame_rect(RECT*) override { return false; }

  private:
    // Queues a timeout for the front step only; each firing queues the next, and an empty list
    // ends the chain.
    void next() {
        if (steps_.empty()) {
            return;
        }
        struct Step {
            ScriptedDialog* dialog;
            // A shared flag outlives the dialog, so a timeout that fires late can see that its
            // dialog pointer is dead.
            std::shared_ptr<bool> alive;
        };
        auto fire = [](gpointer data) -> gboolean {
            std::unique_ptr<Step> s(static_cast<Step*>(data));
            if (*s->alive) {
                ScriptedDialog* d = s->dialog;
                const int step = d->steps_.front();
                d->steps_.erase(d->steps_.begin());
                // The next step is queued before the event is delivered, since the handler may
                // destroy the dialog; nothing may touch d after the call.
                d->next();
                if (step == 0) {
                    d->events_.close();
                } else {
                    d->events_.command(step);
                }
            }
            return G_SOURCE_REMOVE;
        };
        g_timeout_add(static_cast<guint>(desk_.open_ms), fire, new Step{this, alive_});
    }

    ScriptedDesktop& desk_;
    size_t index_;
    std::vector<int> steps_;
    DialogEvents events_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<DesktopDialog> ScriptedDesktop::create_dialog(const DialogLayout& layout,
                                                              DialogEvents events) {
    std::vector<int> steps;
    if (!dialog_inputs.empty()) {
        // A list of 5 then 0 sends command 5 after open_ms and close after another. An empty list
        // here means no input at all, unlike having no list left.
        steps = dialog_inputs.front();
        dialog_inputs.pop_front();
    } else {
        for (const DialogControl& c : layout.controls) {
            if (c.is_default) {
                steps.push_back(c.id);
            }
        }
    }
    // Must come before the dialog is made, whose index is that of this last record.
    dialogs.push_back(ShownDialog{layout, {}, -1, false});
    return std::make_unique<ScriptedDialog>(*this, dialogs.size() - 1, std::move(steps),
                                            std::move(events));
}

ScriptedDesktop& use_scripted_desktop() {
    auto d = std::make_unique<ScriptedDesktop>();
    // Taken before the move empties d; it holds only while this desktop stays installed.
    ScriptedDesktop& ref = *d;
    set_desktop(std::move(d));
    return ref;
}

} // namespace user32
