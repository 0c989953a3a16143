// ole32_private.h: what the tests of the other libraries and of the program may use of ole32, the
// one header of it they include: the shell link file format's writer and reader.
#pragma once

#include "link_format.h"
