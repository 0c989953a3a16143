// com_api_test.cpp: the apartment, and what CoCreateInstance refuses, on the shell link class the
// program asks for. Only the Windows API: the same tests run against the platform's ole32 under
// Wine.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

namespace {

// COM entered for one test and left after it.
class Com : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL))); }
    void TearDown() override { CoUninitialize(); }
};

TEST(Apartment, NoObjectBeforeCoInitializeAndBalancedEntries) {
    IShellLinkA* link = (IShellLinkA*)1;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               (void**)&link),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(CoInitialize(NULL), S_OK);
    EXPECT_EQ(CoInitialize(NULL), S_FALSE);
    CoUninitialize();
    // Still inside the apartment after one of two exits.
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               (void**)&link),
              S_OK);
    EXPECT_EQ(link->Release(), 0u);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               (void**)&link),
              CO_E_NOTINITIALIZED);
}

TEST_F(Com, RefusedRequestsLeaveNoObject) {
    IShellLinkA* link = NULL;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               (void**)&link),
              S_OK);
    IUnknown* outer = NULL;
    void* object = (void*)1;
    ASSERT_EQ(link->QueryInterface(IID_IUnknown, (void**)&outer), S_OK);
    EXPECT_EQ(
        CoCreateInstance(CLSID_ShellLink, outer, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
        CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = (void*)1;
    EXPECT_EQ(
        CoCreateInstance(IID_IPersistFile, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    object = (void*)1;
    EXPECT_EQ(
        CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, CLSID_ShellLink, &object),
        E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    outer->Release();
    EXPECT_EQ(link->Release(), 0u);
}

} // namespace
