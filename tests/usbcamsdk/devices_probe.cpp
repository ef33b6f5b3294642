// devices_probe - starts the SDK once in a fresh process and prints what it saw, so that tests
// can check how a devices file (read once per process) is taken.
#include <cstdio>

#include "usbcamsdk/USBCamSDK.h"

int main() {
    const int init = USB_Init();
    std::printf("init=%d error=%u\n", init, USB_GetLastError());
    if (init != 0) {
        USB_DEVICE_COUNT_COND condition{1, 1};
        const int count = USB_GetDeviceCountEx(&condition);
        std::printf("count=%d\n", count);
        USB_DEVICE_INFO devices[8];
        if (count > 0 && USB_EnumDevices(count < 8 ? count : 8, devices) != 0) {
            for (int i = 0; i < count && i < 8; ++i)
                std::printf("device=%s %04x:%04x %s\n", devices[i].szSerialNumber, devices[i].dwVID,
                            devices[i].dwPID, devices[i].szDeviceName);
        }
        USB_Cleanup();
    }
    const int again = USB_Init();
    std::printf("again=%d error=%u\n", again, USB_GetLastError());
    if (again != 0) USB_Cleanup();
    return 0;
}
