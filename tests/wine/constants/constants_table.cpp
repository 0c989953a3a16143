/* constants_table.cpp: prints the constants, type widths and record layouts the program relies on,
   one "name value" line each. Built against MinGW's headers and against ours; the test compares the
   two tables line by line, so a wrong number in our headers shows as a differing line. */
#include <windows.h>
#include <shellapi.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <stddef.h>
#include <stdio.h>

#include "resource.h"

// Turns each listed name, type and record field into printed text, with macros pairing the source
// spelling with the number the compiler gives it. The group functions print as they go and store
// nothing, so the order of their calls, and of the lines inside them, is the order of the table
// and has to be the same in both builds. Most lines pass through Value. Guid formats identifiers
// itself, and TrayRecord works out a 32-bit layout and reports contradictions through Fault. Fault
// raises this counter, which main turns into the exit status.
static int failures = 0;

// The long long parameter holds signed and unsigned 32-bit values alike, so the sign of a
// constant's type shows too: E_FAIL as a signed HRESULT prints -2147467259, while the same bits in
// an unsigned type would print 2147500037.
static void Value(const char* name, long long value) {
    printf("%s %lld\n", name, value);
}

/* A line that only a faulty build prints, so the comparison fails and names the fault. */
static void Fault(const char* what) {
    printf("FAULT %s\n", what);
    // Counting instead of exiting lets the rest of the table print, so one run can show several
    // faults.
    failures++;
}

// The # operator takes the argument as spelled, before macro expansion, while (name) is expanded:
// CONSTANT(IDOK) prints "IDOK 1".
#define CONSTANT(name) Value(#name, (long long)(name))
// For numbers carried in a pointer type, such as IDC_ARROW (32512). The step through ULONG_PTR
// converts at pointer width first and then widens without a sign.
#define RESOURCE_NUMBER(name) Value(#name, (long long)(ULONG_PTR)(name))
#define WIDTH(type) Value("sizeof(" #type ")", (long long)sizeof(type))
// The operand of sizeof is not evaluated, so the null record pointer is never read through.
#define LAYOUT_SIZE(record, field)                                                                 \
    Value("sizeof(" #record "." #field ")", (long long)sizeof(((record*)0)->field))
#define LAYOUT_OFFSET(record, field)                                                               \
    Value("offsetof(" #record "." #field ")", (long long)offsetof(record, field))

static void Messages(void) {
    CONSTANT(WM_NULL);
    CONSTANT(WM_CREATE);
    CONSTANT(WM_DESTROY);
    CONSTANT(WM_CLOSE);
    CONSTANT(WM_QUIT);
    CONSTANT(WM_INITDIALOG);
    CONSTANT(WM_COMMAND);
    CONSTANT(WM_TIMER);
    CONSTANT(WM_MOUSEMOVE);
    CONSTANT(WM_LBUTTONDOWN);
    CONSTANT(WM_LBUTTONUP);
    CONSTANT(WM_LBUTTONDBLCLK);
    CONSTANT(WM_RBUTTONDOWN);
    CONSTANT(WM_RBUTTONUP);
    CONSTANT(WM_RBUTTONDBLCLK);
    CONSTANT(WM_USER);
    CONSTANT(WM_APP);
    CONSTANT(MM_MCINOTIFY);
    CONSTANT(PM_NOREMOVE);
    CONSTANT(PM_REMOVE);
    /* The program's own numbers, which must not collide with the platform's. */
    CONSTANT(WM_TRAYNOTIFY);
    CONSTANT(ID_TRAYICON);
    CONSTANT(IDM_PROGRESS);
    CONSTANT(IDM_VERSION);
    CONSTANT(IDM_EXIT);
    CONSTANT(IDT_POLL);
}

// MCI_NOTIFY_ values arrive in the wParam of MM_MCINOTIFY, and MCIERR_ values are what
// mciSendString returns, numbered upwards from MCIERR_BASE.
static void Media(void) {
    CONSTANT(MCI_NOTIFY_SUCCESSFUL);
    CONSTANT(MCI_NOTIFY_SUPERSEDED);
    CONSTANT(MCI_NOTIFY_ABORTED);
    CONSTANT(MCI_NOTIFY_FAILURE);
    CONSTANT(MCIERR_BASE);
    CONSTANT(MCIERR_INVALID_DEVICE_ID);
    CONSTANT(MCIERR_UNRECOGNIZED_KEYWORD);
    CONSTANT(MCIERR_UNRECOGNIZED_COMMAND);
    CONSTANT(MCIERR_HARDWARE);
    CONSTANT(MCIERR_INVALID_DEVICE_NAME);
    CONSTANT(MCIERR_OUT_OF_MEMORY);
    CONSTANT(MCIERR_DEVICE_OPEN);
    CONSTANT(MCIERR_CANNOT_LOAD_DRIVER);
    CONSTANT(MCIERR_MISSING_COMMAND_STRING);
    CONSTANT(MCIERR_PARAM_OVERFLOW);
    CONSTANT(MCIERR_MISSING_STRING_ARGUMENT);
    CONSTANT(MCIERR_BAD_INTEGER);
    CONSTANT(MCIERR_PARSER_INTERNAL);
    CONSTANT(MCIERR_DRIVER_INTERNAL);
    CONSTANT(MCIERR_MISSING_PARAMETER);
    CONSTANT(MCIERR_UNSUPPORTED_FUNCTION);
    CONSTANT(MCIERR_FILE_NOT_FOUND);
    CONSTANT(MCIERR_DEVICE_NOT_READY);
    CONSTANT(MCIERR_INTERNAL);
    CONSTANT(MCIERR_DRIVER);
    CONSTANT(MCIERR_EXTENSION_NOT_FOUND);
    CONSTANT(MCIERR_OUTOFRANGE);
    CONSTANT(MCIERR_DEVICE_TYPE_REQUIRED);
    CONSTANT(MCIERR_DUPLICATE_ALIAS);
    CONSTANT(MCIERR_NO_CLOSING_QUOTE);
    CONSTANT(MCIERR_INVALID_FILE);
    CONSTANT(MCIERR_EXTRA_CHARACTERS);
    CONSTANT(MCIERR_DEVICE_NOT_INSTALLED);
    CONSTANT(MCIERR_BAD_CONSTANT);
    CONSTANT(MCIERR_BAD_TIME_FORMAT);
    CONSTANT(MCIERR_CANNOT_USE_ALL);
    CONSTANT(MCIERR_DUPLICATE_FLAGS);
    CONSTANT(MCIERR_FLAGS_NOT_COMPATIBLE);
    CONSTANT(MCIERR_MISSING_DEVICE_NAME);
    CONSTANT(MCI_ALL_DEVICE_ID);
}

// Several of these flags are zero, among them MF_BYCOMMAND, MF_STRING, MF_ENABLED and
// TPM_LEFTALIGN. They mean that the opposing bit is absent and can't be tested with &.
static void TrayAndMenus(void) {
    CONSTANT(NIM_ADD);
    CONSTANT(NIM_MODIFY);
    CONSTANT(NIM_DELETE);
    CONSTANT(NIF_MESSAGE);
    CONSTANT(NIF_ICON);
    CONSTANT(NIF_TIP);
    CONSTANT(MF_BYCOMMAND);
    CONSTANT(MF_BYPOSITION);
    CONSTANT(MF_STRING);
    CONSTANT(MF_SEPARATOR);
    CONSTANT(MF_UNCHECKED);
    CONSTANT(MF_CHECKED);
    CONSTANT(MF_ENABLED);
    CONSTANT(MF_GRAYED);
    CONSTANT(MF_DISABLED);
    CONSTANT(MF_POPUP);
    CONSTANT(MF_END);
    CONSTANT(TPM_LEFTBUTTON);
    CONSTANT(TPM_RIGHTBUTTON);
    CONSTANT(TPM_LEFTALIGN);
    CONSTANT(TPM_TOPALIGN);
    CONSTANT(TPM_RETURNCMD);
}

static void BoxesAndDialogs(void) {
    CONSTANT(MB_OK);
    CONSTANT(MB_OKCANCEL);
    CONSTANT(MB_YESNO);
    CONSTANT(MB_ICONERROR);
    CONSTANT(MB_DEFBUTTON2);
    // The masks split a combined style into its parts: MB_YESNO | MB_DEFBUTTON2 is 0x104, from
    // which MB_TYPEMASK keeps 4 and MB_DEFMASK keeps 0x100.
    CONSTANT(MB_TYPEMASK);
    CONSTANT(MB_ICONMASK);
    CONSTANT(MB_DEFMASK);
    CONSTANT(IDOK);
    CONSTANT(IDCANCEL);
    CONSTANT(IDYES);
    CONSTANT(IDNO);
    CONSTANT(DS_SETFONT);
    CONSTANT(DS_MODALFRAME);
    CONSTANT(SS_LEFT);
    CONSTANT(SS_ICON);
    CONSTANT(SS_TYPEMASK);
    CONSTANT(BS_DEFPUSHBUTTON);
    CONSTANT(BS_TYPEMASK);
}

static void WindowsAndClasses(void) {
    CONSTANT(CS_VREDRAW);
    CONSTANT(CS_HREDRAW);
    CONSTANT(WS_OVERLAPPED);
    CONSTANT(WS_POPUP);
    CONSTANT(WS_CHILD);
    CONSTANT(WS_VISIBLE);
    CONSTANT(WS_CAPTION);
    CONSTANT(WS_SYSMENU);
    CONSTANT(WS_GROUP);
    CONSTANT(WS_TABSTOP);
    CONSTANT(SW_HIDE);
    CONSTANT(SW_SHOWNORMAL);
    CONSTANT(SW_NORMAL);
    CONSTANT(SW_SHOWMINIMIZED);
    CONSTANT(SW_SHOWMAXIMIZED);
    CONSTANT(SW_MAXIMIZE);
    CONSTANT(SW_SHOW);
    CONSTANT(SW_MINIMIZE);
    CONSTANT(SW_SHOWDEFAULT);
    // Window fields of the system have negative indexes, here -4. The Windows headers define
    // GWL_WNDPROC and GWL_HINSTANCE for 32-bit targets only, so a 64-bit Windows build would not
    // compile these lines.
    CONSTANT(GWL_WNDPROC);
    CONSTANT(GWL_HINSTANCE);
    CONSTANT(GWL_ID);
    CONSTANT(GWL_STYLE);
    // A special handle made from a small negative number. The signed LONG_PTR keeps it -3 at
    // either pointer width; an unsigned step would give 4294967293 on a 32-bit build.
    Value("HWND_MESSAGE", (long long)(LONG_PTR)HWND_MESSAGE);
    CONSTANT(SM_CXSCREEN);
    CONSTANT(SM_CYSCREEN);
    CONSTANT(WHITE_BRUSH);
    RESOURCE_NUMBER(IDC_ARROW);
    RESOURCE_NUMBER(IDI_APPLICATION);
    RESOURCE_NUMBER(RT_ICON);
    RESOURCE_NUMBER(RT_MENU);
    RESOURCE_NUMBER(RT_DIALOG);
    RESOURCE_NUMBER(RT_GROUP_ICON);
    RESOURCE_NUMBER(MAKEINTRESOURCEA(IDI_APP));
    // A resource name is either a number below 65536 or a string's address, told apart by whether
    // the bits above the low 16 are zero. This line takes the number side and prints 1; the string
    // literal in the next takes the other and prints 0.
    Value("IS_INTRESOURCE(MAKEINTRESOURCEA(IDR_TRAYMENU))",
          IS_INTRESOURCE(MAKEINTRESOURCEA(IDR_TRAYMENU)) ? 1 : 0);
    Value("IS_INTRESOURCE(\"nalvo_120\")", IS_INTRESOURCE("nalvo_120") ? 1 : 0);
}

/* The shell link object: result codes, class context, shell folder, and the published identifiers.
 */
static void Guid(const char* name, const GUID& id) {
    // Data1 is cast because %08lX needs an unsigned long, whatever 32-bit type the headers use.
    // The shorter members promote to int. IID_IUnknown prints as
    // 00000000-0000-0000-C000-000000000046.
    printf("%s %08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X\n", name, (unsigned long)id.Data1,
           id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4],
           id.Data4[5], id.Data4[6], id.Data4[7]);
}

static void Com(void) {
    CONSTANT(S_OK);
    CONSTANT(S_FALSE);
    CONSTANT(E_NOTIMPL);
    CONSTANT(E_NOINTERFACE);
    CONSTANT(E_POINTER);
    CONSTANT(E_FAIL);
    CONSTANT(E_ACCESSDENIED);
    CONSTANT(E_INVALIDARG);
    CONSTANT(CLASS_E_NOAGGREGATION);
    CONSTANT(REGDB_E_CLASSNOTREG);
    CONSTANT(CO_E_NOTINITIALIZED);
    CONSTANT(FACILITY_WIN32);
    // Win32 error 3 becomes 0x80070003, printed as -2147024893 because HRESULT is signed.
    Value("HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // S_FALSE is 1, a success code that differs from S_OK, so this prints 1. FAILED(E_FAIL) also
    // prints 1, which depends on HRESULT being 32 bits wide: in a 64-bit type 0x80004005 would be
    // positive.
    Value("SUCCEEDED(S_FALSE)", SUCCEEDED(S_FALSE));
    Value("FAILED(E_FAIL)", FAILED(E_FAIL));
    CONSTANT(CLSCTX_INPROC_SERVER);
    CONSTANT(CSIDL_SENDTO);
    CONSTANT(CSIDL_FLAG_CREATE);
    CONSTANT(SHGFP_TYPE_CURRENT);
    WIDTH(GUID);
    // Two bytes on Windows. The wchar_t of Linux has four, so a header that used it there would
    // show up here.
    WIDTH(OLECHAR);
    Guid("IID_IUnknown", IID_IUnknown);
    Guid("IID_IPersist", IID_IPersist);
    Guid("IID_IPersistFile", IID_IPersistFile);
    Guid("IID_IShellLinkA", IID_IShellLinkA);
    Guid("CLSID_ShellLink", CLSID_ShellLink);
}

static void Kernel(void) {
    CONSTANT(MAX_PATH);
    CONSTANT(CP_ACP);
    CONSTANT(CP_OEMCP);
    CONSTANT(CP_UTF8);
    // All 32 bits set in an unsigned type, so it prints 4294967295, unlike INVALID_HANDLE_VALUE
    // below, which goes through LONG_PTR and prints -1.
    CONSTANT(INFINITE);
    CONSTANT(TRUE);
    CONSTANT(FALSE);
    CONSTANT(ERROR_SUCCESS);
    CONSTANT(ERROR_FILE_NOT_FOUND);
    CONSTANT(ERROR_PATH_NOT_FOUND);
    CONSTANT(ERROR_NO_MORE_FILES);
    CONSTANT(ERROR_INVALID_PARAMETER);
    CONSTANT(ERROR_INSUFFICIENT_BUFFER);
    CONSTANT(ERROR_ACCESS_DENIED);
    CONSTANT(ERROR_INVALID_HANDLE);
    CONSTANT(ERROR_MOD_NOT_FOUND);
    CONSTANT(ERROR_FILENAME_EXCED_RANGE);
    CONSTANT(FILE_ATTRIBUTE_READONLY);
    CONSTANT(FILE_ATTRIBUTE_HIDDEN);
    CONSTANT(FILE_ATTRIBUTE_DIRECTORY);
    CONSTANT(FILE_ATTRIBUTE_NORMAL);
    Value("INVALID_HANDLE_VALUE", (long long)(LONG_PTR)INVALID_HANDLE_VALUE);
    CONSTANT(LANG_NEUTRAL);
    CONSTANT(SUBLANG_NEUTRAL);
}

/* The widths both builds share: the 32-bit integer types, and what of a WPARAM and an LPARAM the
   program uses (a 32-bit command identifier, a mouse message). */
static void Widths(void) {
    WIDTH(BYTE);
    WIDTH(WORD);
    WIDTH(DWORD);
    WIDTH(UINT);
    WIDTH(INT);
    // Must be 4 on both builds, although a plain long has 8 bytes on 64-bit Linux.
    WIDTH(LONG);
    WIDTH(ULONG);
    WIDTH(BOOL);
    WIDTH(CHAR);
    WIDTH(WCHAR);
    WIDTH(SHORT);
    WIDTH(ATOM);
    WIDTH(HRESULT);
    WIDTH(MCIERROR);
    WIDTH(COLORREF);
    // Pointer-wide types may differ in size between the builds, so these lines print the truth of
    // a relation, 1 or 0, and not the width.
    Value("sizeof(WPARAM)>=4", sizeof(WPARAM) >= 4);
    Value("sizeof(LPARAM)>=4", sizeof(LPARAM) >= 4);
    Value("sizeof(WPARAM)==sizeof(void*)", sizeof(WPARAM) == sizeof(void*));
    Value("sizeof(LRESULT)==sizeof(void*)", sizeof(LRESULT) == sizeof(void*));
    Value("sizeof(UINT_PTR)==sizeof(void*)", sizeof(UINT_PTR) == sizeof(void*));
    Value("sizeof(LONG_PTR)==sizeof(void*)", sizeof(LONG_PTR) == sizeof(void*));
    // Widening must add zeros for WPARAM, giving 4294967295, and copy the sign for LPARAM in the
    // next line, giving -1, whether the types have 32 or 64 bits.
    Value("(WPARAM)0xFFFFFFFF", (long long)(WPARAM)0xFFFFFFFFu);
    Value("(LPARAM)(LONG)-1", (long long)(LPARAM)(LONG)-1);
    // The low half is 0x5678 (22136), the high half 0x1234 (4660), and MAKELONG takes the low half
    // first to rebuild 305419896.
    Value("LOWORD(0x12345678)", LOWORD(0x12345678));
    Value("HIWORD(0x12345678)", HIWORD(0x12345678));
    Value("MAKELONG(0x5678,0x1234)", MAKELONG(0x5678, 0x1234));
    // Prints 1 only if LONG is 32 bits and signed; a 64-bit LONG would hold a positive number. The
    // next line likewise needs DWORD to be unsigned.
    Value("(LONG)0x80000000 < 0", (LONG)0x80000000u < 0);
    Value("(DWORD)-1 > 0", (DWORD)-1 > 0);
}

/* Records without pointers: the same layout on both builds. */
static void PlainRecords(void) {
    WIDTH(POINT);
    LAYOUT_OFFSET(POINT, x);
    LAYOUT_OFFSET(POINT, y);
    WIDTH(RECT);
    LAYOUT_OFFSET(RECT, left);
    LAYOUT_OFFSET(RECT, top);
    LAYOUT_OFFSET(RECT, right);
    LAYOUT_OFFSET(RECT, bottom);
    WIDTH(FILETIME);
    WIDTH(WIN32_FIND_DATAA);
    LAYOUT_OFFSET(WIN32_FIND_DATAA, dwFileAttributes);
    // Offset 20: four bytes of attributes, then two FILETIMEs of eight. This holds because
    // FILETIME is a pair of DWORDs with 4-byte alignment; a single 8-byte-aligned integer would
    // move the field to 24.
    LAYOUT_OFFSET(WIN32_FIND_DATAA, ftLastWriteTime);
    LAYOUT_OFFSET(WIN32_FIND_DATAA, nFileSizeLow);
    LAYOUT_OFFSET(WIN32_FIND_DATAA, cFileName);
    LAYOUT_SIZE(WIN32_FIND_DATAA, cFileName);
    LAYOUT_OFFSET(WIN32_FIND_DATAA, cAlternateFileName);
    LAYOUT_SIZE(WIN32_FIND_DATAA, cAlternateFileName);
}

/* One field of the tray record: its width, or "handle" for a pointer-wide field, which the 32-bit
   layout counts as 4 bytes. */
struct TrayField {
    const char* name;
    // Size and offset are those of the current build, so handles count 8 bytes here on a 64-bit
    // one.
    size_t size;
    size_t offset;
    bool handle;
};

// The handle flag is given by hand, and TrayRecord checks a set flag against the pointer width.
#define TRAY_FIELD(field, isHandle)                                                                \
    {#field, sizeof(((NOTIFYICONDATAA*)0)->field), offsetof(NOTIFYICONDATAA, field), isHandle}

/* The first version's tip: the platform reads 64 characters of it when cbSize is 88, whatever
   width a newer header gives the field. */
static const size_t kTipChars88 = 64;

/* The tray record as the 32-bit platform lays it out for cbSize 88. The 32-bit offsets are summed
   from the fields in order; a 32-bit build must find them equal to its compiler's own. */
static void TrayRecord(void) {
    // Keep the order of the declaration with szTip last: the offsets are a running sum, and the
    // loop treats the final entry as the tip.
    const TrayField fields[] = {
        TRAY_FIELD(cbSize, false),
        TRAY_FIELD(hWnd, true),
        TRAY_FIELD(uID, false),
        TRAY_FIELD(uFlags, false),
        TRAY_FIELD(uCallbackMessage, false),
        TRAY_FIELD(hIcon, true),
        TRAY_FIELD(szTip, false),
    };
    const size_t count = sizeof fields / sizeof fields[0];
    size_t offset32 = 0;
    for (size_t i = 0; i < count; i++) {
        const TrayField& f = fields[i];
        if (f.handle && f.size != sizeof(void*)) {
            Fault(f.name);
        }
        // The test on i keeps the first field from looking at an entry before the array.
        if (i > 0 && f.offset <= fields[i - 1].offset) {
            Fault("NOTIFYICONDATAA field order");
        }
        // Only a 32-bit build can be compared directly. With 8-byte handles, padding puts hWnd at
        // 8 instead of 4.
        if (sizeof(void*) == 4 && f.offset != offset32) {
            Fault("NOTIFYICONDATAA 32-bit offset");
        }
        // The running offsets come out as 0, 4, 8, 12, 16, 20 and 24, and the 64 bytes of tip
        // bring the sum to 88.
        size_t size32 = f.handle ? 4 : f.size;
        if (i == count - 1) {
            if (f.size < kTipChars88) {
                Fault("NOTIFYICONDATAA.szTip shorter than 64");
            }
            size32 = kTipChars88;
        }
        // Prints the computed 32-bit figures, not the build's own, so that builds with different
        // pointer widths can give identical lines.
        printf("NOTIFYICONDATAA.%s offset32 %zu size32 %zu%s\n", f.name, offset32, size32,
               f.handle ? " handle" : "");
        offset32 += size32;
    }
    printf("NOTIFYICONDATAA size32 %zu\n", offset32);
    CONSTANT(NOTIFYICONDATAA_V1_SIZE);
    // A larger record is accepted, since wider handles or a longer tip add bytes; a smaller one
    // could not hold the 88-byte form.
    if (sizeof(NOTIFYICONDATAA) < offset32) {
        Fault("NOTIFYICONDATAA narrower than its 32-bit layout");
    }
}

int main(void) {
    Messages();
    Media();
    TrayAndMenus();
    BoxesAndDialogs();
    WindowsAndClasses();
    Kernel();
    Com();
    Widths();
    PlainRecords();
    TrayRecord();
    // The table is complete by now even after a fault, and the status is 1 however many there
    // were.
    return failures == 0 ? 0 : 1;
}
