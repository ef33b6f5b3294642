// Unloading the library without a shut-down leaves the camera SDK alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <usbcamsdk/SimControl.h>

#include <cstring>
#include <string>

#include "support/TemporaryDirectory.h"

namespace {

// The component started by the client library works in a data directory of the test's own.
const fctest::TemporaryDataEnvironment g_environment;

bool componentIsLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libFaceCollection")) {
                *static_cast<bool *>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

void expectNoSdkCall() {
    for (const auto &call : usbsim::calls()) {
        ADD_FAILURE() << "unexpected " << usbsim::operationName(call.op);
    }
}

TEST(UnloadTest, UnloadingAfterStartUpMakesNoShutDownCall) {
    usbsim::reset({});  // no camera: no login, so no event relay registered with the SDK
    void *client = dlopen(FC_UNLOAD_CLIENT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, client) << dlerror();
    auto init = reinterpret_cast<int (*)()>(dlsym(client, "fc_client_init"));
    ASSERT_NE(nullptr, init);
    ASSERT_EQ(0, init());
    ASSERT_TRUE(componentIsLoaded());
    usbsim::clearCalls();

    ASSERT_EQ(0, dlclose(client));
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
    void *client = dlopen(FC_UNLOAD_CLIENT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, client) << dlerror();
    auto start = reinterpret_cast<int (*)(const char *)>(dlsym(client, "fc_client_start"));
    ASSERT_NE(nullptr, start);
    ASSERT_EQ(0, start(camera.serialNumber.c_str()));
    usbsim::clearCalls();

    ASSERT_EQ(0, dlclose(client));
    EXPECT_TRUE(componentIsLoaded()) << "the SDK may still call the event relay";
    expectNoSdkCall();
    usbsim::CameraSpec second = usbsim::defaultCamera();
    second.serialNumber = "PLUGGED-AFTER-UNLOAD";
    usbsim::plug(second);  // the relay runs in the component that the client let go of

    usbsim::reset({});  // stops the SDK's threads
    EXPECT_FALSE(componentIsLoaded()) << "unloaded once the SDK let go";
}

}  // namespace
