// class_table_test.cpp: CoCreateInstance makes what the table's entries make, and only in process;
// a class nobody entered is not registered.
#include <objbase.h>

#include "core/core_private.h"
#include "ole32/ole32_private.h"

#include <gtest/gtest.h>

namespace {

const CLSID kMadeUpClass = {0x4E414C56, 0x4F00, 0x0001, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID kMadeUpInterface = {0x4E414C56, 0x4F00, 0x0002, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

// Only its address matters: the tests compare the pointer and never call through it or release it,
// so a plain int will do.
int made_up_object = 0;
// Written before the interface is checked, so it also holds the identifier of a refused request.
IID asked_for = {};

// Leaves *object alone when it refuses; the null the caller then sees was stored by
// CoCreateInstance before it called the maker.
HRESULT MakeMadeUp(REFIID iid, void** object) {
    asked_for = iid;
    if (!core::same_guid(iid, kMadeUpInterface)) {
        return E_NOINTERFACE;
    }
    *object = &made_up_object;
    return S_OK;
}

HRESULT MakeNothing(REFIID, void**) {
    return E_FAIL;
}

class ClassTable : public testing::Test {
  protected:
    // S_OK, not S_FALSE: the thread's count must be back at zero, so a test that leaves an entry
    // behind fails the next one here.
    void SetUp() override { ASSERT_EQ(CoInitialize(NULL), S_OK); }
    void TearDown() override { CoUninitialize(); }

    HRESULT Create(const CLSID& id, DWORD context, const IID& iid, void** object) {
        return CoCreateInstance(id, NULL, context, iid, object);
    }
};

TEST_F(ClassTable, AnEnteredClassIsMadeByItsMakerInProcessOnly) {
    const CLSID unentered = {0x4E414C56, 0x4F00, 0x0003, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
    // A non-null start value, so that the null found afterwards proves the call cleared it.
    void* object = (void*)1;
    EXPECT_EQ(Create(unentered, CLSCTX_INPROC_SERVER, kMadeUpInterface, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    ASSERT_TRUE(ole32::register_class(kMadeUpClass, MakeMadeUp));
    EXPECT_EQ(ole32::find_class(kMadeUpClass), &MakeMadeUp);
    EXPECT_EQ(ole32::find_class(unentered), nullptr);
    EXPECT_EQ(Create(kMadeUpClass, CLSCTX_INPROC_SERVER, kMadeUpInterface, &object), S_OK);
    EXPECT_EQ(object, &made_up_object);
    EXPECT_TRUE(core::same_guid(asked_for, kMadeUpInterface));
    // The maker's refusal is the call's, and leaves no object.
    object = (void*)1;
    EXPECT_EQ(Create(kMadeUpClass, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Not asked for in process: the table has no other servers.
    EXPECT_EQ(Create(kMadeUpClass, 0x4 /* CLSCTX_LOCAL_SERVER */, kMadeUpInterface, &object),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ClassTable, AClassEnteredAgainIsMadeByTheNewerMaker) {
    // The table outlives each test, so both tests enter the maker they need and pass in either
    // order.
    ASSERT_TRUE(ole32::register_class(kMadeUpClass, MakeMadeUp));
    ASSERT_TRUE(ole32::register_class(kMadeUpClass, MakeNothing));
    void* object = (void*)1;
    EXPECT_EQ(Create(kMadeUpClass, CLSCTX_INPROC_SERVER, kMadeUpInterface, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
    // find_class returns the first match, so a second entry added behind the old one would still
    // give MakeMadeUp here.
    EXPECT_EQ(ole32::find_class(kMadeUpClass), &MakeNothing);
}

} // namespace
