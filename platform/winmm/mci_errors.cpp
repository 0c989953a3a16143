// mci_errors.cpp: mciGetErrorStringA, the text for each error code the layer returns.
#include <mmsystem.h>

#include "mci_reply.h"

#include "core/core_private.h"

#include <array>
#include <utility>

namespace {

// Note: the texts are the layer's own, in English; the platform's are in the system's language.
constexpr std::array<std::pair<MCIERROR, const char*>, 28> kTexts{{
    {0, "The command was carried out."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "The command holds a word this device does not know."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The command is not known."},
    {MCIERR_HARDWARE, "The sound output cannot be used."},
    {MCIERR_INVALID_DEVICE_NAME, "No device of that name is open."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory for the command."},
    {MCIERR_DEVICE_OPEN, "A device of that name is already open; give it an alias."},
    {MCIERR_CANNOT_LOAD_DRIVER, "The player for this kind of file cannot be loaded."},
    {MCIERR_MISSING_COMMAND_STRING, "No command was given."},
    {MCIERR_PARAM_OVERFLOW, "The reply did not fit into the buffer."},
    {MCIERR_MISSING_STRING_ARGUMENT, "A keyword is missing its text."},
    {MCIERR_BAD_INTEGER, "A number in the command is missing or not a number."},
    {MCIERR_MISSING_PARAMETER, "The command needs a keyword that is missing."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The device cannot do that."},
    {MCIERR_FILE_NOT_FOUND, "The file cannot be found."},
    {MCIERR_DEVICE_NOT_READY, "The device is not ready."},
    {MCIERR_INTERNAL, "The device failed inside."},
    {MCIERR_DRIVER, "The player reported an error."},
    {MCIERR_CANNOT_USE_ALL, "\"all\" cannot name the device for this command."},
    {MCIERR_OUTOFRANGE, "A value is out of range."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "Keywords were given that cannot go together."},
    {MCIERR_DUPLICATE_ALIAS, "The alias is already in use."},
    {MCIERR_BAD_CONSTANT, "A keyword's value is not known."},
    {MCIERR_MISSING_DEVICE_NAME, "No device was named."},
    {MCIERR_BAD_TIME_FORMAT, "This device counts in milliseconds only."},
    {MCIERR_NO_CLOSING_QUOTE, "A closing quotation mark is missing."},
    {MCIERR_DUPLICATE_FLAGS, "A keyword was given twice."},
    {MCIERR_INVALID_FILE, "The file cannot be played: it is damaged or of a kind not known."},
}};

} // namespace

// mciGetErrorStringA
extern "C" BOOL WINAPI mciGetErrorStringA(MCIERROR mcierr, LPSTR pszText, UINT cchText) {
    // Stays FALSE for a code that is not in the table and for a call without a usable buffer, even
    // when the code is known. Code 0 is in the table, so it gives TRUE and a text like the others.
    BOOL known = FALSE;
    if (pszText != nullptr && cchText > 0) {
        // Emptied before the search, so an unknown code leaves the caller an empty string and not
        // whatever the buffer held.
        pszText[0] = '\0';
        for (const auto& [code, text] : kTexts) {
            if (code == mcierr) {
                // The result of copy_reply is dropped on purpose of this contract: a text cut to
                // fit still counts as found. With cchText 5, MCIERR_MISSING_COMMAND_STRING leaves
                // "No c" and its NUL in the buffer, and the answer is TRUE.
                winmm::copy_reply(text, pszText, cchText);
                known = TRUE;
            }
        }
    }
    // Each path ends here, the one with no buffer too, so the trace records every call that
    // returns together with its answer.
    return core::TraceCall("winmm", "mciGetErrorStringA")
        .num(mcierr)
        .ptr(pszText)
        .num(cchText)
        .ret_num(known);
}
