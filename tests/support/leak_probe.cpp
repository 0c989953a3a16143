// leak_probe.cpp: loses one block of GLib's on purpose from a function of ours, after the layer has
// started GStreamer and the libraries have made their own lasting allocations. Under
// LeakSanitizer with the suppressions (leak-check), that block is reported, and nothing else.
#include <windows.h>
#include <mmsystem.h>

#include <glib.h>

namespace {

void* volatile held = nullptr;

// Once it returns nothing refers to its block any more.
[[gnu::noinline]] void lose_one_block() {
    held = g_malloc(48);
    held = nullptr;
}

} // namespace

int main() {
    // An image: GStreamer starts, looks into it and finds nothing to play.
    mciSendStringA("open \"" NALVO_APP_ICON "\" alias probe", nullptr, 0, nullptr);
    mciSendStringA("close all", nullptr, 0, nullptr);
    lose_one_block();
    return 0;
}
