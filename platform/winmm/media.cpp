// media.cpp: which media backend the MCI devices open their files with.
#include "media.h"

namespace winmm {
namespace {

MediaBackend*& selected() {
    static MediaBackend* backend = nullptr;
    return backend;
}

} // namespace

void set_media_backend(MediaBackend* backend) {
    selected() = backend;
}

MediaBackend& media_backend() {
    return selected() != nullptr ? *selected() : gst_media_backend();
}

} // namespace winmm
