// media_scripted.h: a media device that unit tests drive instead of GStreamer.
//
//   auto& m = winmm::use_scripted_media();    // selected, and every field back to its default
//   m.open_result = 0;                        // what the next open returns
//   m.length_ms = 1000;                       // what status ... length replies
//   m.position_ms = 250;                      // what status ... position replies
//   mciSendStringA("open \"a.mid\" alias BGM", NULL, 0, NULL);
//   mciSendStringA("play BGM notify", NULL, 0, window);
//   m.finish();                               // the end of the stream now: MM_MCINOTIFY
//                                             // (MCI_NOTIFY_SUCCESSFUL) is posted to window
//   m.tags.title = "Song";                    // what tags() replies
//   m.change();                               // MediaEvents::changed, now
//   ...
//   winmm::set_media_backend(nullptr);        // the real one back; m is gone
//
// All the scripted devices that are open share these fields (the program opens one). The
// commands move them as a device would: play sets mode to playing, pause to paused, stop to
// stopped, seek sets position_ms and mode stopped, finish sets position_ms to length_ms and mode
// stopped. hold(true) sets held while mode is playing, hold(false) clears it, and so do play,
// pause, stop, seek and finish; a change of held is told through MediaEvents::changed from the
// main context once it next runs. A test may set any of them at any time.
#pragma once

#include "media.h"

#include <string>
#include <vector>

namespace winmm {

class ScriptedMedia : public MediaBackend {
  public:
    ScriptedMedia() = default;
    ScriptedMedia(const ScriptedMedia&) = default;
    ScriptedMedia& operator=(const ScriptedMedia&) = default;
    ~ScriptedMedia() override;

    // What the next open and play return (0 or an MCIERR code).
    MCIERROR open_result = 0;
    MCIERROR play_result = 0;
    // What the devices report.
    DWORD length_ms = 0;
    DWORD position_ms = 0;
    MediaMode mode = MediaMode::stopped;
    bool held = false;
    MediaTags tags;

    // What the layer asked for: the file system path of the last open, and every call in order:
    // "open <path>", "play", "pause", "stop", "seek <ms>", "hold", "release", "close".
    std::string path;
    std::vector<std::string> calls;

    // The end of the stream, now, on every open device: as the real device's end, it posts
    // MM_MCINOTIFY with MCI_NOTIFY_SUCCESSFUL where a play asked for a notification.
    void finish();
    // A stream error, now, on every open device: MCI_NOTIFY_FAILURE where a play asked for a
    // notification, and the device's next play fails.
    void fail();
    // Something a desktop shows changed, now, on every open device: MediaEvents::changed.
    void change();
    // How many scripted devices are open.
    int open_devices() const;

    MCIERROR open(const std::string& path, MediaEvents events,
                  std::unique_ptr<Media>& media) override;
};

// Makes a fresh scripted backend, every field at its default, the one in use and returns it.
ScriptedMedia& use_scripted_media();

} // namespace winmm
