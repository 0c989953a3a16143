// mci.cpp: mciSendStringA: the open devices by name, the commands on them, and the
// MM_MCINOTIFY notifications that plays and other commands asked for.
#include "media.h"
#include "mci_parse.h"
#include "mci_reply.h"
#include "mpris.h"

#include "core/core_private.h"
#include "user32/user32_private.h"

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

namespace winmm {
namespace {

struct Device {
    MCIDEVICEID id = 0;
    std::string name; // the alias, or the element when there is none
    std::unique_ptr<Media> media;
    // The desktop's media controls, on the first device opened while no other has them; they go
    // before the media they show.
    std::unique_ptr<MediaControls> controls;
    // The notification still owed for a play: to whom, or none.
    bool pending = false;
    HWND callback = nullptr;
    // A stream error ends the device's use: its next play fails at once, so a caller that plays
    // again at each end cannot spin.
    bool failed = false;
};

std::vector<std::unique_ptr<Device>>& devices() {
    static std::vector<std::unique_ptr<Device>> list;
    return list;
}

Device* find_by_name(std::string_view name) {
    for (auto& d : devices()) {
        if (same_device_name(d->name, name)) {
            return d.get();
        }
    }
    return nullptr;
}

Device* find_by_id(MCIDEVICEID id) {
    for (auto& d : devices()) {
        if (d->id == id) {
            return d.get();
        }
    }
    return nullptr;
}

// The lowest identifier not in use, as the platform hands them out.
MCIDEVICEID free_id() {
    MCIDEVICEID id = 1;
    while (find_by_id(id) != nullptr) {
        id++;
    }
    return id;
}

// Note: the platform posts a notification asked for with no window to the thread; here it goes
// nowhere.
void notify(HWND window, UINT flags, MCIDEVICEID id) {
    if (window != nullptr) {
        user32::post_internal(window, MM_MCINOTIFY, flags, static_cast<LPARAM>(id));
    }
}

// Answers the notification a play still owes, with why it ends.
void settle(Device& d, UINT flags) {
    if (d.pending) {
        d.pending = false;
        notify(d.callback, flags, d.id);
    }
}

void on_ended(MCIDEVICEID id) {
    if (Device* d = find_by_id(id)) {
        settle(*d, MCI_NOTIFY_SUCCESSFUL);
    }
}

void on_failed(MCIDEVICEID id) {
    if (Device* d = find_by_id(id)) {
        d->failed = true;
        if (d->controls) {
            d->controls->changed();
        }
        settle(*d, MCI_NOTIFY_FAILURE);
    }
}

void on_changed(MCIDEVICEID id) {
    if (Device* d = find_by_id(id); d != nullptr && d->controls) {
        d->controls->changed();
    }
}

bool controls_offered() {
    for (auto& d : devices()) {
        if (d->controls) {
            return true;
        }
    }
    return false;
}

void close_device(MCIDEVICEID id) {
    auto& list = devices();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->id == id) {
            settle(**it, MCI_NOTIFY_ABORTED);
            // Out of the table before the media goes, so nothing finds a half-closed device.
            std::unique_ptr<Device> gone = std::move(*it);
            list.erase(it);
            return;
        }
    }
}

MCIERROR open_device(const Command& cmd, HWND window, LPSTR reply, UINT size) {
    const std::string& name = cmd.has_alias ? cmd.alias : cmd.device;
    if (find_by_name(name) != nullptr) {
        return cmd.has_alias ? MCIERR_DUPLICATE_ALIAS : MCIERR_DEVICE_OPEN;
    }
    auto d = std::make_unique<Device>();
    d->id = free_id();
    d->name = name;
    const MCIDEVICEID id = d->id;
    MediaEvents events{[id] { on_ended(id); }, [id] { on_failed(id); }, [id] { on_changed(id); }};
    const std::string path = core::path_to_fs(cmd.device);
    if (MCIERROR err = media_backend().open(path, std::move(events), d->media)) {
        return err;
    }
    if (!controls_offered()) {
        d->controls = offer_media_controls(path, *d->media);
    }
    devices().push_back(std::move(d));
    if (cmd.notify) {
        notify(window, MCI_NOTIFY_SUCCESSFUL, id);
    }
    return copy_reply(std::to_string(id), reply, size);
}

// Runs the main context until the play is over: "play ... wait" returns when it has ended.
void wait_for_end(MCIDEVICEID id) {
    for (;;) {
        Device* d = find_by_id(id);
        if (d == nullptr || d->failed || d->media->mode() != MediaMode::playing) {
            return;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
}

const char* mode_text(MediaMode mode) {
    switch (mode) {
        case MediaMode::playing:
            return "playing";
        case MediaMode::paused:
            return "paused";
        case MediaMode::stopped:
            return "stopped";
        case MediaMode::not_ready:
            break;
    }
    return "not ready";
}

std::string status_text(Device& d, StatusItem item) {
    switch (item) {
        case StatusItem::mode:
            return mode_text(d.failed ? MediaMode::not_ready : d.media->mode());
        case StatusItem::position:
            return std::to_string(d.media->position_ms());
        case StatusItem::length:
            return std::to_string(d.media->length_ms());
        case StatusItem::ready:
            return d.failed ? "false" : "true";
        case StatusItem::time_format:
            return "milliseconds";
    }
    return "";
}

MCIERROR play(Device& d, const Command& cmd, HWND window) {
    if (d.failed) {
        return MCIERR_DEVICE_NOT_READY;
    }
    if (MCIERROR err = d.media->play()) {
        return err;
    }
    // Playing on to the same end keeps the notification owed; a new one replaces it.
    if (cmd.notify) {
        settle(d, MCI_NOTIFY_SUPERSEDED);
        d.pending = true;
        d.callback = window;
    }
    if (cmd.wait) {
        wait_for_end(d.id);
    }
    return 0;
}

// The commands on an open device. The notification a play owes is aborted by what ends the
// play (stop, seek, close), superseded by any other command that asks for one of its own.
MCIERROR run_on_device(Device& d, const Command& cmd, HWND window, LPSTR reply, UINT size) {
    std::string text;
    switch (cmd.verb) {
        case Verb::play:
            return play(d, cmd, window);
        case Verb::close: {
            const MCIDEVICEID id = d.id;
            close_device(id);
            if (cmd.notify) {
                notify(window, MCI_NOTIFY_SUCCESSFUL, id);
            }
            return 0;
        }
        case Verb::stop:
        case Verb::seek:
            settle(d, MCI_NOTIFY_ABORTED);
            if (!d.failed) {
                if (cmd.verb == Verb::stop) {
                    d.media->stop();
                } else {
                    const DWORD end = d.media->length_ms();
                    d.media->seek(cmd.seek_to == SeekTarget::start ? 0
                                  : cmd.seek_to == SeekTarget::end ? end
                                                                   : cmd.seek_ms);
                    if (d.controls) {
                        d.controls->sought();
                    }
                }
            }
            break;
        case Verb::pause:
            if (cmd.notify) {
                settle(d, MCI_NOTIFY_SUPERSEDED);
            }
            if (!d.failed) {
                d.media->pause();
            }
            break;
        case Verb::resume:
            if (cmd.notify) {
                settle(d, MCI_NOTIFY_SUPERSEDED);
            }
            if (!d.failed && d.media->mode() == MediaMode::paused) {
                if (MCIERROR err = d.media->play()) {
                    return err;
                }
            }
            break;
        case Verb::set:
            if (cmd.notify) {
                settle(d, MCI_NOTIFY_SUPERSEDED);
            }
            break; // milliseconds, the only time format, are always set
        case Verb::status:
            if (cmd.notify) {
                settle(d, MCI_NOTIFY_SUPERSEDED);
            }
            text = status_text(d, cmd.item);
            break;
        case Verb::open:
            break;
    }
    if (cmd.notify) {
        notify(window, MCI_NOTIFY_SUCCESSFUL, d.id);
    }
    return copy_reply(text, reply, size);
}

MCIERROR close_all(const Command& cmd, HWND window) {
    while (!devices().empty()) {
        close_device(devices().front()->id);
    }
    if (cmd.notify) {
        notify(window, MCI_NOTIFY_SUCCESSFUL, MCI_ALL_DEVICE_ID);
    }
    return 0;
}

MCIERROR send_string(LPCSTR text, LPSTR reply, UINT size, HWND window) {
    if (reply != nullptr && size > 0) {
        reply[0] = '\0';
    }
    if (text == nullptr) {
        return MCIERR_MISSING_COMMAND_STRING;
    }
    CommandHead head;
    if (MCIERROR err = split_command(text, head)) {
        return err;
    }
    // The device is looked up before its keywords are read, as on the platform.
    const bool all = same_device_name(head.device, "all");
    Device* device = nullptr;
    if (head.verb != Verb::open) {
        if (all) {
            if (head.verb != Verb::close) {
                return MCIERR_CANNOT_USE_ALL;
            }
        } else if ((device = find_by_name(head.device)) == nullptr) {
            return MCIERR_INVALID_DEVICE_NAME;
        }
    }
    Command cmd;
    if (MCIERROR err = parse_arguments(head, cmd)) {
        return err;
    }
    if (head.verb == Verb::open) {
        return open_device(cmd, window, reply, size);
    }
    if (all) {
        return close_all(cmd, window);
    }
    return run_on_device(*device, cmd, window, reply, size);
}

} // namespace
} // namespace winmm

// mciSendStringA
// Note: a device cannot be opened by naming its file in another command ("play a.mid"), and
// "play" knows no "from" or "to".
extern "C" MCIERROR WINAPI mciSendStringA(LPCSTR lpstrCommand, LPSTR lpstrReturnString,
                                          UINT uReturnLength, HWND hwndCallback) {
    MCIERROR err;
    try {
        err = winmm::send_string(lpstrCommand, lpstrReturnString, uReturnLength, hwndCallback);
    } catch (...) {
        err = MCIERR_OUT_OF_MEMORY; // the one thing that throws here: the documented failure
    }
    return core::TraceCall("winmm", "mciSendStringA")
        .str(lpstrCommand)
        .ptr(lpstrReturnString)
        .num(uReturnLength)
        .ptr(hwndCallback)
        .ret_num(err);
}
