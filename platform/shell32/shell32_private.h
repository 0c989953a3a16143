// shell32_private.h: what the tests of the other libraries and of the program may use of shell32,
// the one header of it they include: the scripted tray that stands in for the real ones.
#pragma once

#include "notifyicon_scripted.h"
