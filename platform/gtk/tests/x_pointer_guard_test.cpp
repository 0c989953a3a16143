// x_pointer_guard_test.cpp: GDK's XInput 2 pointer query on a connection whose X server has gone
// (a logout). GDK frees the query's button mask whether or not the query was answered, so a
// failed query must leave a mask that can be freed. The query is looked up as GDK's call binds.
#include "x_session.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <dlfcn.h>

#include <cstdlib>

namespace {

using QueryPointer = Bool (*)(Display*, int, Window, Window*, Window*, double*, double*, double*,
                              double*, XIButtonState*, XIModifierState*, XIGroupState*);

TEST(PointerGuard, AQueryOnAConnectionWhoseServerHasGoneLeavesAMaskThatCanBeFreed) {
    xtest::XSession session;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // As the layer does for the toolkit's connection: the server's end ends nothing here.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(display, [](Display*, void*) {}, nullptr);
    ASSERT_NE(dlopen("libXi.so.6", RTLD_NOW | RTLD_GLOBAL), nullptr);
    auto query = reinterpret_cast<QueryPointer>(dlsym(RTLD_DEFAULT, "XIQueryPointer"));
    ASSERT_NE(query, nullptr);
    session.end_server();
    XSync(display, False); // finds the server gone

    Window root = 0, child = 0;
    double rx = 0, ry = 0, wx = 0, wy = 0;
    XIButtonState buttons;
    buttons.mask_len = 4;
    buttons.mask = reinterpret_cast<unsigned char*>(0x10); // what GDK's stack may hold there
    XIModifierState modifiers{};
    XIGroupState group{};
    EXPECT_FALSE(query(display, 2, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy,
                       &buttons, &modifiers, &group));
    EXPECT_EQ(buttons.mask, nullptr);
    std::free(buttons.mask); // as GDK does
}

} // namespace
