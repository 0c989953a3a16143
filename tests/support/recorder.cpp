// recorder.cpp: record-monitor as a child process, ended with SIGTERM (parecord then finishes
// its file).
#include "recorder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

extern char** environ;

namespace fixtures {

std::string support_dir() {
    return NALVO_SUPPORT_DIR;
}

MonitorRecorder::MonitorRecorder(std::string wav_path) : path_(std::move(wav_path)) {
    const std::string script = support_dir() + "/record-monitor";
    char* argv[] = {const_cast<char*>(script.c_str()), const_cast<char*>(path_.c_str()), nullptr};
    if (posix_spawn(&pid_, script.c_str(), nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + script);
    }
    // parecord is recording once the file exists; the wait is bounded, and a slow start costs
    // only the first moments of sound.
    for (int i = 0; i < 100 && access(path_.c_str(), F_OK) != 0; i++) {
        usleep(20 * 1000);
    }
}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

bool MonitorRecorder::stop() {
    if (pid_ < 0) {
        return false;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace fixtures
