// mci_reply.h: how mciSendStringA and mciGetErrorStringA hand a reply text to the caller.
#pragma once

#include <mmsystem.h>

#include <string_view>

namespace winmm {

// Puts a reply into the caller's buffer, NUL-terminated. One that does not fit is cut to the
// buffer and gives MCIERR_PARAM_OVERFLOW; with no buffer the reply is dropped.
MCIERROR copy_reply(std::string_view reply, LPSTR buffer, UINT size);

} // namespace winmm
