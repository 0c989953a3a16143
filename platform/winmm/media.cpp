// media.cpp: which media backend the MCI devices open their files with.
#include "media.h"

namespace winmm {
namespace {

std::unique_ptr<MediaBackend>& current() {
    static std::unique_ptr<MediaBackend> backend;
    return backend;
}

} // namespace

MediaBackend& media_backend() {
    if (!current()) {
        current() = make_gst_media_backend();
    }
    return *current();
}

void set_media_backend(std::unique_ptr<MediaBackend> replacement) {
    current() = std::move(replacement);
}

} // namespace winmm
