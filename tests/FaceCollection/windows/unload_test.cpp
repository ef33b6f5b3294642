// Unloading the library without a shut-down leaves the camera SDK alone (Windows form:
// LoadLibraryW and FreeLibrary, the loaded modules through GetModuleHandleW).
#include <gtest/gtest.h>
#include <usbcamsdk/SimControl.h>
#include <windows.h>

#include <string>

#include "support/TemporaryDirectory.h"

namespace {

const fctest::TemporaryDataEnvironment g_environment;

bool componentIsLoaded() { return ::GetModuleHandleW(L"FaceCollection.dll") != nullptr; }

void expectNoSdkCall() {
    for (const auto &call : usbsim::calls()) {
        ADD_FAILURE() << "unexpected " << usbsim::operationName(call.op);
    }
}

// A function of the client DLL, by name.
template <typename Function>
Function clientFunction(HMODULE client, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void *>(::GetProcAddress(client, name)));
}

TEST(UnloadTest, UnloadingAfterStartUpMakesNoShutDownCall) {
    usbsim::recordCalls(true);
    usbsim::reset({});  // no camera: no login, so no event relay registered with the SDK
    ASSERT_FALSE(componentIsLoaded());
    HMODULE client = ::LoadLibraryW(L"fc_unload_client.dll");
    ASSERT_NE(nullptr, client) << "error " << ::GetLastError();
    auto init = clientFunction<int (*)()>(client, "fc_client_init");
    ASSERT_NE(nullptr, init);
    ASSERT_EQ(0, init());
    ASSERT_TRUE(componentIsLoaded());
    usbsim::clearCalls();

    ASSERT_TRUE(::FreeLibrary(client));
    ASSERT_FALSE(componentIsLoaded()) << "the component must really be unloaded";
    expectNoSdkCall();
    usbsim::reset({});
}

// With a collection running, the SDK holds the component's event relay: the component stays
// loaded (and no shut-down call is made) until the SDK has stopped its threads.
TEST(UnloadTest, UnloadingDuringACollectionKeepsTheComponentUntilTheSdkLetsGo) {
    usbsim::CameraSpec camera = usbsim::defaultCamera();
    camera.modes = {usbsim::VideoMode{101, 1280, 720, {25}}};
    usbsim::recordCalls(true);
    usbsim::reset({camera});
    HMODULE client = ::LoadLibraryW(L"fc_unload_client.dll");
    ASSERT_NE(nullptr, client) << "error " << ::GetLastError();
    auto start = clientFunction<int (*)(const char *)>(client, "fc_client_start");
    ASSERT_NE(nullptr, start);
    ASSERT_EQ(0, start(camera.serialNumber.c_str()));
    usbsim::clearCalls();

    ASSERT_TRUE(::FreeLibrary(client));
    EXPECT_TRUE(componentIsLoaded()) << "the SDK may still call the event relay";
    expectNoSdkCall();
    usbsim::CameraSpec second = usbsim::defaultCamera();
    second.serialNumber = "PLUGGED-AFTER-UNLOAD";
    usbsim::plug(second);  // the relay runs in the component that the client let go of

    usbsim::reset({});  // stops the SDK's threads
    EXPECT_FALSE(componentIsLoaded()) << "unloaded once the SDK let go";
}

}  // namespace
