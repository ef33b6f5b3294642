// Unloading the library without a shut-down leaves the camera SDK alone.
#include <gtest/gtest.h>
#include <usbcamsdk/SimControl.h>

#include <string>

#include "support/LoadedLibrary.h"
#include "support/TemporaryDirectory.h"

namespace {

// The component started by the client library works in a data directory of the test's own.
const fctest::TemporaryDataEnvironment g_environment;

bool componentIsLoaded() { return fctest::libraryIsLoaded("FaceCollection"); }

void expectNoSdkCall() {
    for (const auto &call : usbsim::calls()) {
        ADD_FAILURE() << "unexpected " << usbsim::operationName(call.op);
    }
}

TEST(UnloadTest, UnloadingAfterStartUpMakesNoShutDownCall) {
    usbsim::recordCalls(true);
    usbsim::reset({});  // no camera: no login, so no event relay registered with the SDK
    ASSERT_FALSE(componentIsLoaded());
    fctest::LoadedLibrary client(FC_UNLOAD_CLIENT);
    ASSERT_TRUE(client.loaded()) << client.error();
    auto init = client.function<int (*)()>("fc_client_init");
    ASSERT_NE(nullptr, init);
    ASSERT_EQ(0, init());
    ASSERT_TRUE(componentIsLoaded());
    usbsim::clearCalls();

    ASSERT_TRUE(client.unload()) << client.error();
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
    fctest::LoadedLibrary client(FC_UNLOAD_CLIENT);
    ASSERT_TRUE(client.loaded()) << client.error();
    auto start = client.function<int (*)(const char *)>("fc_client_start");
    ASSERT_NE(nullptr, start);
    ASSERT_EQ(0, start(camera.serialNumber.c_str()));
    usbsim::clearCalls();

    ASSERT_TRUE(client.unload()) << client.error();
    EXPECT_TRUE(componentIsLoaded()) << "the SDK may still call the event relay";
    expectNoSdkCall();
    usbsim::CameraSpec second = usbsim::defaultCamera();
    second.serialNumber = "PLUGGED-AFTER-UNLOAD";
    usbsim::plug(second);  // the relay runs in the component that the client let go of

    usbsim::reset({});  // stops the SDK's threads
    EXPECT_FALSE(componentIsLoaded()) << "unloaded once the SDK let go";
}

}  // namespace
