// no_output_test.cpp: with no sound output at all (no PulseAudio server answers, the default
// ALSA device does not open) the open fails, at once, and nothing plays into a silent sink. The
// test takes both outputs away itself: PULSE_SERVER names a socket that does not exist, and
// ALSA reads a configuration that defines no device.
#include "media_session.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using media_test::OpenCommand;

// Sets an environment variable for the scope, and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(NoOutputTest, OpenFails) {
    fixtures::TempDir dir;
    fixtures::write_bytes(dir.file("asound.conf"), "# no devices\n");
    fixtures::write_bytes(dir.file("client.conf"), "autospawn = no\n");
    ScopedEnv pulse("PULSE_SERVER", "unix:" + dir.file("no-server"));
    ScopedEnv client("PULSE_CLIENTCONFIG", dir.file("client.conf"));
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));

    fixtures::write_wav(dir.file("tone.wav"), 0.5, 440);
    fixtures::write_midi(dir.file("tune.mid"), fixtures::one_second_tune());
    for (const char* file : {"tone.wav", "tune.mid"}) {
        EXPECT_EQ(mciSendStringA(OpenCommand(dir.file(file)).c_str(), NULL, 0, NULL),
                  MCIERR_HARDWARE)
            << file;
        EXPECT_EQ(mciSendStringA("play BGM notify", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
    }
}

} // namespace
