// testing.h: for the layer's and the program's unit tests, which run many scenarios in one
// process: forget every window, class, timer and queued message. Menus stay: their handles are
// never reused, and each test loads its own.
#pragma once

namespace user32 {

void reset_for_tests();

} // namespace user32
