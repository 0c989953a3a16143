// media_scripted.cpp: the scripted media device of the unit tests.
#include "media_scripted.h"

#include <algorithm>

namespace winmm {
namespace {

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
        auto& list = open_list();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        script().calls.push_back("close");
    }

    // The script this device reads and writes; one that has been replaced leaves its devices a
    // script of their own, so they still answer until they close.
    ScriptedMedia& script() { return script_ != nullptr ? *script_ : orphaned_; }
    void orphan(const ScriptedMedia& gone) {
        if (script_ == &gone) {
            orphaned_ = gone;
            script_ = nullptr;
        }
    }

    MCIERROR play() override {
        script().calls.push_back("play");
        if (script().play_result == 0) {
            script().mode = MediaMode::playing;
        }
        return script().play_result;
    }
    void pause() override {
        script().calls.push_back("pause");
        script().mode = MediaMode::paused;
    }
    void stop() override {
        script().calls.push_back("stop");
        script().mode = MediaMode::stopped;
    }
    void seek(DWORD ms) override {
        script().calls.push_back("seek " + std::to_string(ms));
        script().position_ms = std::min(ms, script().length_ms);
        script().mode = MediaMode::stopped;
    }
    MediaMode mode() override { return script().mode; }
    DWORD position_ms() override { return script().position_ms; }
    DWORD length_ms() override { return script().length_ms; }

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

  private:
    ScriptedMedia* script_;
    ScriptedMedia orphaned_;
    MediaEvents events_;
};

// A copy of the list: an event may close a device.
template <class F> void each_open_device(F f) {
    std::vector<ScriptedDevice*> devices = open_list();
    for (ScriptedDevice* d : devices) {
        if (std::find(open_list().begin(), open_list().end(), d) != open_list().end()) {
            f(*d);
        }
    }
}

} // namespace

void ScriptedMedia::finish() {
    position_ms = length_ms;
    mode = MediaMode::stopped;
    each_open_device([](ScriptedDevice& d) { d.ended(); });
}

void ScriptedMedia::fail() {
    mode = MediaMode::not_ready;
    each_open_device([](ScriptedDevice& d) { d.failed(); });
}

int ScriptedMedia::open_devices() const {
    return static_cast<int>(open_list().size());
}

MCIERROR ScriptedMedia::open(const std::string& file, MediaEvents events,
                             std::unique_ptr<Media>& media) {
    path = file;
    calls.push_back("open " + file);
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
    ScriptedMedia& ref = *script;
    set_media_backend(std::move(script));
    return ref;
}

} // namespace winmm
