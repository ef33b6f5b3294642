/* FailingSdkCallShim.c - an LD_PRELOAD library that makes one camera SDK function fail.
 *
 * It exports USB_Login, USB_SetDeviceConfig, USB_StartPreview and USB_Capture in front of
 * libusbcamsdk.so. The function named by the
 * environment variable FC_TEST_FAIL_SDK_CALL is passed on to the SDK's own function with
 * arguments that the SDK refuses (no login records; the login handle -1), so the caller sees
 * a real refusal, with the SDK's last error set as for any failed call. Every other call is
 * passed on unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

typedef int (*LoginFunction)(void *input, void *output);
typedef int (*CaptureFunction)(int handle, void *param);
typedef int (*SetConfigFunction)(int handle, unsigned int command, void *input, void *output);
typedef int (*StartPreviewFunction)(int handle, void *param);

static int shouldFail(const char *name) {
    const char *failing = getenv("FC_TEST_FAIL_SDK_CALL");
    return failing != NULL && strcmp(failing, name) == 0;
}

__attribute__((visibility("default"))) int USB_Login(void *input, void *output) {
    LoginFunction real = (LoginFunction)dlsym(RTLD_NEXT, "USB_Login");
    if (real == NULL) return -1;
    return shouldFail("USB_Login") ? real(NULL, NULL) : real(input, output);
}

__attribute__((visibility("default"))) int USB_Capture(int handle, void *param) {
    CaptureFunction real = (CaptureFunction)dlsym(RTLD_NEXT, "USB_Capture");
    if (real == NULL) return 0;
    return real(shouldFail("USB_Capture") ? -1 : handle, param);
}

__attribute__((visibility("default"))) int USB_SetDeviceConfig(int handle, unsigned int command,
                                                               void *input, void *output) {
    SetConfigFunction real = (SetConfigFunction)dlsym(RTLD_NEXT, "USB_SetDeviceConfig");
    if (real == NULL) return 0;
    return real(shouldFail("USB_SetDeviceConfig") ? -1 : handle, command, input, output);
}

__attribute__((visibility("default"))) int USB_StartPreview(int handle, void *param) {
    StartPreviewFunction real = (StartPreviewFunction)dlsym(RTLD_NEXT, "USB_StartPreview");
    if (real == NULL) return -1;
    return real(shouldFail("USB_StartPreview") ? -1 : handle, param);
}
