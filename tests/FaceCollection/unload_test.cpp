// Unloading the library without a shut-down leaves the camera SDK alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <usbcamsdk/SimControl.h>

#include <cstring>
#include <string>

namespace {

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

TEST(UnloadTest, UnloadingAfterStartUpMakesNoShutDownCall) {
    usbsim::CameraSpec camera = usbsim::defaultCamera();
    camera.modes = {usbsim::VideoMode{101, 1280, 720, {25}}};
    usbsim::recordCalls(true);
    usbsim::reset({camera});
    void *client = dlopen(FC_UNLOAD_CLIENT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, client) << dlerror();
    auto start = reinterpret_cast<int (*)(const char *)>(dlsym(client, "fc_client_start"));
    ASSERT_NE(nullptr, start);
    ASSERT_EQ(0, start(camera.serialNumber.c_str()));
    ASSERT_TRUE(componentIsLoaded());
    usbsim::clearCalls();

    ASSERT_EQ(0, dlclose(client));
    ASSERT_FALSE(componentIsLoaded()) << "the component must really be unloaded";
    for (const auto &call : usbsim::calls()) {
        ADD_FAILURE() << "unexpected " << usbsim::operationName(call.op);
    }
    usbsim::reset({});
}

}  // namespace
