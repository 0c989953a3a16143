// winmm_private.h: what the tests of the other libraries and of the program may use of winmm, the
// one header of it they include: the media backend in use and the scripted device.
#pragma once

#include "media_scripted.h"
