/* FailCaptureShim.c - an LD_PRELOAD library that makes every snapshot of the camera SDK fail.
 *
 * It exports USB_Capture in front of libusbcamsdk.so. Each call is passed on to the SDK's own
 * USB_Capture with the login handle -1, which the SDK refuses with USB_ERROR_INVALID_HANDLE:
 * the caller sees a real refusal, with the SDK's last error set as for any failed call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

typedef int (*CaptureFunction)(int handle, void *param);

__attribute__((visibility("default"))) int USB_Capture(int handle, void *param) {
    (void)handle;
    CaptureFunction real = (CaptureFunction)dlsym(RTLD_NEXT, "USB_Capture");
    if (real == NULL) return 0;
    return real(-1, param);
}
