// log_directory_probe - starts the SDK in a fresh process and asks it to log into the directory
// given, so that a test can run that as another user than its own.
#include <cstdio>

#include "usbcamsdk/USBCamSDK.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    if (USB_Init() == 0) {
        std::printf("init failed error=%u\n", USB_GetLastError());
        return 1;
    }
    const int result = USB_SetLogToFile(3, argv[1], 0);
    std::printf("log=%d error=%u\n", result, result != 0 ? 0u : USB_GetLastError());
    USB_Cleanup();
    return 0;
}
