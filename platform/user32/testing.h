// testing.h: for the layer's and the program's unit tests, which run many scenarios in one
// process: forget every window, class, timer, queued message and menu.
#pragma once

namespace user32 {

void reset_for_tests();

} // namespace user32
