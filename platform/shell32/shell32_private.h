// shell32_private.h: what the other libraries and the tests may use of shell32, the one header of
// it they include: the scripted tray that stands in for the real ones, the user's Send To folder,
// the publication of a shortcut saved there, and the shortcut file format's writer.
#pragma once

#include "folders.h"
#include "link_format.h"
#include "notifyicon_scripted.h"
#include "open_with.h"
