/* objbase.h: the Component Object Model as the program uses it: identifiers, result codes,
   IUnknown and IPersistFile, and the three ole32 calls. Interfaces are C++ abstract classes, whose
   table of virtual functions has the platform's layout; the program is C++. */
#ifndef NALVO_PLATFORM_OBJBASE_H
#define NALVO_PLATFORM_OBJBASE_H

#include <windows.h>

#define STDMETHODCALLTYPE

/* The sign bit separates success from failure, so S_FALSE is a success too; comparing a result
   with S_OK alone would take it for a failure. */
#define S_OK ((HRESULT)0x00000000L)
#define S_FALSE ((HRESULT)0x00000001L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define FACILITY_WIN32 7
/* Error 5 becomes 0x80070005, the value of E_ACCESSDENIED. Zero and values already negative pass
   through unchanged. The argument is evaluated more than once, so it must have no side effects. */
#define HRESULT_FROM_WIN32(x)                                                                      \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x))                                                            \
                       : ((HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))

#define CLSCTX_INPROC_SERVER 0x1

#ifndef RC_INVOKED

/* A 16-bit unit, unlike the 32-bit wchar_t of Linux, so an L"..." literal does not fit here. */
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

/* The fields take 4 + 2 + 2 + 8 = 16 bytes without padding. */
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

#ifdef __cplusplus
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
#endif

#ifdef __cplusplus
extern "C" {
#endif

extern const IID IID_IUnknown;
extern const IID IID_IPersist;
extern const IID IID_IPersistFile;

HRESULT WINAPI CoInitialize(LPVOID pvReserved);
void WINAPI CoUninitialize(void);

#ifdef __cplusplus
}

/* These methods take table slots 0 to 2, and derived interfaces append theirs. Reordering them or
   adding a virtual destructor would shift the slots that callers use. Lifetime goes through AddRef
   and Release, not delete. */
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef(void) = 0;
    virtual ULONG STDMETHODCALLTYPE Release(void) = 0;
};
typedef IUnknown* LPUNKNOWN;

struct IPersist : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};

/* IPersist adds slot 3, so the methods here run from slot 4 (IsDirty) to slot 8 (GetCurFile). */
struct IPersistFile : public IPersist {
    virtual HRESULT STDMETHODCALLTYPE IsDirty(void) = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR pszFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) = 0;
};

/* Stands outside the block above because LPUNKNOWN exists only once IUnknown is declared, in C++. */
extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                           REFIID riid, LPVOID* ppv);
#endif

#endif /* RC_INVOKED */

#endif
