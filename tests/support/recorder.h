// recorder.h: records the private PulseAudio server's output (record-monitor, under with-pulse)
// for as long as the recorder lives, so a test can tell that sound came out.
#pragma once

#include <string>

#include <sys/types.h>

namespace fixtures {

class MonitorRecorder {
  public:
    // Starts record-monitor into the file; the directory of the support scripts is given at
    // build time.
    explicit MonitorRecorder(std::string wav_path);
    // Stops the recording (if stop() did not) and waits for the recorder to end.
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Ends the recording; the file is then complete. True when the recorder ended cleanly.
    bool stop();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    pid_t pid_ = -1;
};

// Where the support scripts are (with-pulse, record-monitor, has-sound).
std::string support_dir();

} // namespace fixtures
