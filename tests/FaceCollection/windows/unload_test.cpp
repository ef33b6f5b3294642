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

TEST(UnloadTest, UnloadingAfterStartUpMakesNoShutDownCall) {
    usbsim::CameraSpec camera = usbsim::defaultCamera();
    camera.modes = {usbsim::VideoMode{101, 1280, 720, {25}}};
    usbsim::reset({camera});
    ASSERT_FALSE(componentIsLoaded());
    HMODULE client = ::LoadLibraryW(L"fc_unload_client.dll");
    ASSERT_NE(nullptr, client) << "error " << ::GetLastError();
    auto start = reinterpret_cast<int (*)(const char *)>(
        reinterpret_cast<void *>(::GetProcAddress(client, "fc_client_start")));
    ASSERT_NE(nullptr, start);
    ASSERT_EQ(0, start(camera.serialNumber.c_str()));
    ASSERT_TRUE(componentIsLoaded());
    usbsim::clearCalls();

    ASSERT_TRUE(::FreeLibrary(client));
    ASSERT_FALSE(componentIsLoaded()) << "the component must really be unloaded";
    for (const auto &call : usbsim::calls()) {
        ADD_FAILURE() << "unexpected " << usbsim::operationName(call.op);
    }
    usbsim::reset({});
}

}  // namespace
