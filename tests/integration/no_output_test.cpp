// no_output_test.cpp: with no sound output at all (no PulseAudio server answers, the default
// ALSA device does not open) the open fails, at once, and nothing plays into a silent sink. The
// test takes both outputs away itself: PULSE_SERVER names a socket that does not exist, and
// ALSA reads a configuration that defines no device.
#include "media_session.h"

#include "fixtures.h"
#include "temp_dir.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using media_test::OpenCommand;
using test_support::ScopedEnv;

TEST(NoOutputTest, OpenFails) {
    test_support::TempDir dir;
    fixtures::write_bytes(dir.file("asound.conf"), "# no devices\n");
    fixtures::write_bytes(dir.file("client.conf"), "autospawn = no\n");
    ScopedEnv pulse("PULSE_SERVER", ("unix:" + dir.file("no-server")).c_str());
    ScopedEnv client("PULSE_CLIENTCONFIG", dir.file("client.conf").c_str());
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str());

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
