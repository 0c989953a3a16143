// winmm_private.h: what the tests of the other libraries and of the program may use of winmm, the
// one header of it they include: the media backend in use and the scripted device, and the readers
// of outside input that the fuzz targets drive (the command strings, MIDI files, MP3 headers).
#pragma once

#include "mci_parse.h"
#include "media_scripted.h"
#include "mp3_gapless.h"
#include "smf.h"
