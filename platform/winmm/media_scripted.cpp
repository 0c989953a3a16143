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
        : script_(script), events_(std::move(events)) {
        open_list().push_back(this);
    }
    ~ScriptedDevice() override {
        auto& list = open_list();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        script_.calls.push_back("close");
    }

    MCIERROR play() override {
        script_.calls.push_back("play");
        if (script_.play_result == 0) {
            script_.mode = MediaMode::playing;
        }
        return script_.play_result;
    }
    void pause() override {
        script_.calls.push_back("pause");
        script_.mode = MediaMode::paused;
    }
    void stop() override {
        script_.calls.push_back("stop");
        script_.mode = MediaMode::stopped;
    }
    void seek(DWORD ms) override {
        script_.calls.push_back("seek " + std::to_string(ms));
        script_.position_ms = std::min(ms, script_.length_ms);
        script_.mode = MediaMode::stopped;
    }
    MediaMode mode() override { return script_.mode; }
    DWORD position_ms() override { return script_.position_ms; }
    DWORD length_ms() override { return script_.length_ms; }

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
    ScriptedMedia& script_;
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

ScriptedMedia& use_scripted_media() {
    static ScriptedMedia script;
    script.open_result = 0;
    script.play_result = 0;
    script.length_ms = 0;
    script.position_ms = 0;
    script.mode = MediaMode::stopped;
    script.path.clear();
    script.calls.clear();
    set_media_backend(&script);
    return script;
}

} // namespace winmm
