// ole32_private.h: what the other libraries and the tests may use of ole32, the one header of it
// they include: the table of classes, which the library that serves a class fills.
#pragma once

#include "classes.h"
