// mci_reply.cpp: a reply text into the caller's buffer.
#include "mci_reply.h"

#include <cstring>

namespace winmm {

MCIERROR copy_reply(std::string_view reply, LPSTR buffer, UINT size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (reply.size() < size) {
        std::memcpy(buffer, reply.data(), reply.size());
        buffer[reply.size()] = '\0';
        return 0;
    }
    std::memcpy(buffer, reply.data(), size - 1);
    buffer[size - 1] = '\0';
    return MCIERR_PARAM_OVERFLOW;
}

} // namespace winmm
