// mpris.h: the open file on the desktop's media controls. While an MCI device is open, the layer
// offers it on the session bus as a media player (MPRIS: org.mpris.MediaPlayer2 and its Player
// at /org/mpris/MediaPlayer2, named org.mpris.MediaPlayer2.nalvo.instance<pid>), so a desktop's
// player controls, its media keys and playerctl reach a playing Nalvo even where there is no
// tray. Pause and play hold the device inside the layer, unseen by the program; stop and quit end
// the session as a signal does. The bus is asked nothing and told nothing while nothing changes.
#pragma once

#include "media.h"

#include <memory>
#include <string>

namespace winmm {

class MediaControls {
  public:
    virtual ~MediaControls() = default; // withdraws them
    // What the desktop shows of the device has changed (its changed event): the controls tell
    // their watchers what differs.
    virtual void changed() = 0;
    // The program moved the device (its repeat's seek to the start): watchers, who reckon the
    // position from the last one told and the status since, are told where it stands.
    virtual void sought() = 0;
};

// Offers the controls for the device playing the file (a file system path). The bus is reached
// in the background: the open does not wait for it, and without a bus there are no controls.
// The device outlives the controls.
std::unique_ptr<MediaControls> offer_media_controls(const std::string& path, Media& media);

} // namespace winmm
