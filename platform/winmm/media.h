// media.h: the media device behind an open MCI device, and the choice of backend: GStreamer for
// real (media_gst.cpp), or the scripted one that unit tests drive (media_scripted.h).
#pragma once

#include <mmsystem.h>

#include <functional>
#include <memory>
#include <string>

namespace winmm {

enum class MediaMode { not_ready, stopped, playing, paused };

// What the device reports by itself. Both run on GLib's default main context: from the real
// device's bus watch, idle callbacks and timers (media_gst.cpp), or from the scripted device's
// finish() and fail(); never from inside a call of Media.
struct MediaEvents {
    std::function<void()> ended;  // the stream played to its end
    std::function<void()> failed; // the stream broke; the device can play no more
    // Something a desktop shows of the play changed: the length became known or was refined,
    // the file's tags arrived, the hold changed, a play began or ended. May be null.
    std::function<void()> changed;
};

// What the file says of itself, in UTF-8; empty where it says nothing.
struct MediaTags {
    std::string title, artist, album;
};

// One open file.
class Media {
  public:
    virtual ~Media() = default;
    // Plays on from where the device stands. 0 or an MCIERR code.
    virtual MCIERROR play() = 0;
    // Holds the play where it is; play goes on from there.
    virtual void pause() = 0;
    // Ends the play where it is.
    virtual void stop() = 0;
    // Moves to the position (past the end: to the end) and stops there.
    virtual void seek(DWORD ms) = 0;
    virtual MediaMode mode() = 0;
    virtual DWORD position_ms() = 0;
    virtual DWORD length_ms() = 0;
    // The desktop's pause, which the program does not see: the sound stops and the position
    // stands still, while the mode, the play's end still owed and its notification stay as they
    // are; released, the play goes on from there. Only a playing device is held; the program's
    // play, pause, stop, seek and close end the hold.
    virtual void hold(bool held) = 0;
    virtual bool held() = 0;
    virtual MediaTags tags() = 0;
};

class MediaBackend {
  public:
    virtual ~MediaBackend() = default;
    // Opens a file (a file system path) ready to play: 0 and the device, or an MCIERR code.
    virtual MCIERROR open(const std::string& path, MediaEvents events,
                          std::unique_ptr<Media>& media) = 0;
};

// The backend the opens use; the real one is made on first use.
MediaBackend& media_backend();
// Replaces the backend for the opens that follow (tests); null puts the real one back. Devices
// already open stay with the backend that opened them until they close.
void set_media_backend(std::unique_ptr<MediaBackend> replacement);

// The real backend: GStreamer, on a pipeline of its own.
std::unique_ptr<MediaBackend> make_gst_media_backend();

} // namespace winmm
