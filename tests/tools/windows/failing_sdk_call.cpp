// failing_sdk_call.cpp - a usbcamsdk.dll in front of the real one (usbcamsdk_real.dll beside
// it) that makes one camera SDK function fail: the Windows form of FailingSdkCallShim.c,
// whose LD_PRELOAD has no Windows counterpart. fc-collect.exe and FaceCollection.dll are
// copied beside it, so that FaceCollection.dll loads this one (the program's directory is
// searched first). The function named by FC_TEST_FAIL_SDK_CALL is passed on to the real one
// with arguments that it refuses (no login records; the login handle -1), so the caller sees
// a real refusal with the SDK's last error set; every other call is passed on unchanged (the
// other exports are forwarded by failing_sdk_call.def).
#include <windows.h>

#include <cstring>

namespace {

using LoginFunction = int (*)(void *input, void *output);
using CaptureFunction = int (*)(int handle, void *param);
using SetConfigFunction = int (*)(int handle, unsigned int command, void *input, void *output);
using StartPreviewFunction = int (*)(int handle, void *param);

bool shouldFail(const char *name) {
    char failing[64] = {};
    const DWORD length =
        ::GetEnvironmentVariableA("FC_TEST_FAIL_SDK_CALL", failing, sizeof failing);
    return length > 0 && length < sizeof failing && std::strcmp(failing, name) == 0;
}

template <typename Function>
Function real(const char *name) {
    static HMODULE sdk = ::LoadLibraryW(L"usbcamsdk_real.dll");
    if (sdk == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void *>(::GetProcAddress(sdk, name)));
}

}  // namespace

extern "C" __declspec(dllexport) int USB_Login(void *input, void *output) {
    const auto login = real<LoginFunction>("USB_Login");
    if (login == nullptr) return -1;
    return shouldFail("USB_Login") ? login(nullptr, nullptr) : login(input, output);
}

extern "C" __declspec(dllexport) int USB_Capture(int handle, void *param) {
    const auto capture = real<CaptureFunction>("USB_Capture");
    if (capture == nullptr) return 0;
    return capture(shouldFail("USB_Capture") ? -1 : handle, param);
}

extern "C" __declspec(dllexport) int USB_SetDeviceConfig(int handle, unsigned int command,
                                                         void *input, void *output) {
    const auto setConfig = real<SetConfigFunction>("USB_SetDeviceConfig");
    if (setConfig == nullptr) return 0;
    return setConfig(shouldFail("USB_SetDeviceConfig") ? -1 : handle, command, input, output);
}

extern "C" __declspec(dllexport) int USB_StartPreview(int handle, void *param) {
    const auto startPreview = real<StartPreviewFunction>("USB_StartPreview");
    if (startPreview == nullptr) return -1;
    return startPreview(shouldFail("USB_StartPreview") ? -1 : handle, param);
}
