// media_scripted.cpp: the scripted media device of the unit tests.
#include "media_scripted.h"

#include <glib.h>

#include <algorithm>

namespace winmm {
namespace {

// Simulates a media device in memory: each open device reads its state from a ScriptedMedia and
// writes state and a log of calls back to it. ScriptedMedia::open() makes the devices, and each
// one enters itself in a shared list until it is destroyed. finish(), fail() and change() walk
// that list and call the devices' event callbacks directly, while a change of the hold is told
// later from the GLib main loop.
class ScriptedDevice;

// The devices that are open, so finish() and fail() reach them.
std::vector<ScriptedDevice*>& open_list() {
    static std::vector<ScriptedDevice*> list;
    return list;
}

class ScriptedDevice final : public Media {
  public:
    ScriptedDevice(ScriptedMedia& script, MediaEvents events)
        : script_(&script), events_(std::move(events)) {
        open_list().push_back(this);
    }
    ~ScriptedDevice() override {
        // The pending idle source carries a raw pointer to this device, so it must go before the
        // object does.
        if (idle_ != 0) {
            g_source_remove(idle_);
        }
        auto& list = open_list();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        script().calls.push_back("close");
    }

    // The script this device reads and writes; one that has been replaced leaves its devices a
    // script of their own, so they still answer until they close.
    ScriptedMedia& script() { return script_ != nullptr ? *script_ : orphaned_; }
    void orphan(const ScriptedMedia& gone) {
        if (script_ == &gone) {
            // Copied while the old script is still intact; from here on, calls are logged in the
            // copy only.
            orphaned_ = gone;
            script_ = nullptr;
        }
    }

    MCIERROR play() override {
        script().calls.push_back("play");
        release();
        // A scripted failure leaves the mode as it was, though the call is logged and the hold has
        // ended.
        if (script().play_result == 0) {
            script().mode = MediaMode::playing;
        }
        return script().play_result;
    }
    void pause() override {
        script().calls.push_back("pause");
        release();
        script().mode = MediaMode::paused;
    }
    void stop() override {
        script().calls.push_back("stop");
        release();
        script().mode = MediaMode::stopped;
    }
    void seek(DWORD ms) override {
        script().calls.push_back("seek " + std::to_string(ms));
        release();
        // With a length of 5000, seek(9000) logs "seek 9000" but lands on 5000.
        script().position_ms = std::min(ms, script().length_ms);
        script().mode = MediaMode::stopped;
    }
    MediaMode mode() override { return script().mode; }
    DWORD position_ms() override { return script().position_ms; }
    DWORD length_ms() override { return script().length_ms; }
    void hold(bool held) override {
        script().calls.push_back(held ? "hold" : "release");
        // Only a playing device can be held; the refused request still shows in the log.
        if (held && script().mode != MediaMode::playing) {
            return;
        }
        if (script().held != held) {
            script().held = held;
            tell_changed_soon();
        }
    }
    bool held() override { return script().held; }
    MediaTags tags() override { return script().tags; }

    // The program's command ends the desktop's hold.
    void release() {
        // Unlike hold(false), this adds no "release" to the log.
        if (script().held) {
            script().held = false;
            tell_changed_soon();
        }
    }

    void ended() {
        if (events_.ended) {
            events_.ended();
        }
    }
    void failed() {
        if (events_.failed) {
            events_.failed();
        }
    }
    void changed() {
        if (events_.changed) {
            events_.changed();
        }
    }

  private:
    // From the main context, as the real device tells it: never inside a call of Media.
    void tell_changed_soon() {
        // One pending source covers several changes: a hold and a release before the loop runs
        // give one changed().
        if (idle_ == 0) {
            idle_ = g_idle_add(
                [](gpointer data) {
                    auto* self = static_cast<ScriptedDevice*>(data);
                    // Cleared first, since the callback may close this device or cause another
                    // change; self is not touched after changed().
                    self->idle_ = 0;
                    self->changed();
                    return G_SOURCE_REMOVE;
                },
                this);
        }
    }

    ScriptedMedia* script_;
    guint idle_ = 0;
    ScriptedMedia orphaned_;
    MediaEvents events_;
};

// A copy of the list: an event may close a device.
template <class F> void each_open_device(F f) {
    std::vector<ScriptedDevice*> devices = open_list();
    for (ScriptedDevice* d : devices) {
        // If the event of A closes B, B's pointer is still in the copy, so it is looked up before
        // it is dereferenced.
        if (std::find(open_list().begin(), open_list().end(), d) != open_list().end()) {
            f(*d);
        }
    }
}

} // namespace

void ScriptedMedia::finish() {
    // The state is set before the events go out, so a handler already sees the stopped device at
    // its end.
    position_ms = length_ms;
    mode = MediaMode::stopped;
    held = false;
    each_open_device([](ScriptedDevice& d) { d.ended(); });
}

void ScriptedMedia::fail() {
    mode = MediaMode::not_ready;
    each_open_device([](ScriptedDevice& d) { d.failed(); });
}

void ScriptedMedia::change() {
    each_open_device([](ScriptedDevice& d) { d.changed(); });
}

int ScriptedMedia::open_devices() const {
    // Counts the devices of every script, as the list is shared.
    return static_cast<int>(open_list().size());
}

MCIERROR ScriptedMedia::open(const std::string& file, MediaEvents events,
                             std::unique_ptr<Media>& media) {
    path = file;
    calls.push_back("open " + file);
    // A failed open is still logged, and media is left untouched.
    if (open_result != 0) {
        return open_result;
    }
    media = std::make_unique<ScriptedDevice>(*this, std::move(events));
    return 0;
}

ScriptedMedia::~ScriptedMedia() {
    for (ScriptedDevice* d : open_list()) {
        d->orphan(*this);
    }
}

ScriptedMedia& use_scripted_media() {
    auto script = std::make_unique<ScriptedMedia>();
    // Taken before the move empties script; the object itself stays where it is.
    ScriptedMedia& ref = *script;
    set_media_backend(std::move(script));
    return ref;
}

} // namespace winmm
