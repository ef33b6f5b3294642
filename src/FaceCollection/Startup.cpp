// Start-up and shut-down of the camera SDK.
#include <cstring>

#include "FaceCollection/Log.h"
#include "FaceCollection/USBOperator.h"
#include "fc/common/component_path.h"
#include "fc/common/path_style.h"
#include "services/PortableRuntime.h"

namespace FaceCollection {
namespace {

// Room of the enumeration buffer; a larger reported count is cut to it.
constexpr int kMaxEnumeratedDevices = 64;

}  // namespace

bool USBOperator::Initize(FCPictureCallBack pictureCallBack, FCEventCallBack eventCallBack,
                          void *user, HWND window) {
    if (Init()) {
        m_bInit = true;
        m_pfnPictureCallBack = pictureCallBack;
        m_hWnd = window;
        setEventTarget(eventCallBack, user);
        return false;
    }
    FC_LOG_ERROR("Failed to invoke USBCamera_Init, error code : %d.",
                 static_cast<int>(USB_GetLastError()));
    m_uLastError = FC_ERR_STARTUP;
    return true;
}

bool USBOperator::Init() {
    if (USB_Init() != 0) {
        FC_LOG_INFO("USB::USB_Init");
    } else {
        FC_LOG_ERROR("USB::USB_Init: Error = %d", static_cast<int>(USB_GetLastError()));
    }

    // In the form of the C interfaces (on Windows the active code page); none when the
    // directory has no such form, which the camera SDK refuses.
    std::string logDirectory;
    services::interfacePath(makeSdkLogDirectory(), &logDirectory);
    if (USB_SetLogToFile(USB_LOG_LEVEL_INFO, logDirectory.c_str(), 0) == 0) {
        const unsigned int error = USB_GetLastError();
        const char *text = USB_GetErrorMsg(error);
        FC_LOG_ERROR("USB_SetLogToFile set log failed, ErrCode[%d], ErrMsg[%s]",
                     static_cast<int>(error), text != nullptr ? text : "");
    }

    USB_DEVICE_COUNT_COND condition;
    condition.byVideoOnly = 1;
    condition.byAttachedOnly = 1;
    int count = USB_GetDeviceCountEx(&condition);
    if (count > kMaxEnumeratedDevices) {
        count = kMaxEnumeratedDevices;
    }

    USB_DEVICE_INFO devices[kMaxEnumeratedDevices];
    std::memset(devices, 0, sizeof devices);
    if (USB_EnumDevices(count, devices) == 0) {
        FC_LOG_ERROR("USB::USB_Init: Error = %d", static_cast<int>(USB_GetLastError()));
        return false;
    }
    FC_LOG_INFO("USB::USB_EnumDevice");
    for (int i = 0; i < count; ++i) {
        EnumDeviceCallBack(&devices[i], this);
    }
    return true;
}

std::string USBOperator::makeSdkLogDirectory() {
    const std::string dataDirectory = services::componentDataDirectory();
    // No usable data directory: no log directory either, rather than one below the working
    // directory. The camera SDK then refuses the empty path.
    if (dataDirectory.empty()) {
        return std::string();
    }
    const std::string path = dataDirectory + "USBCameraSDKLog";
    services::PortableRuntime &runtime = services::portableRuntime();
    services::DirectoryHandle handle = runtime.openDirectory(path.c_str());
    if (handle != nullptr) {
        services::DirectoryIdentity identity;
        if (runtime.identifyDirectory(handle, &identity) == 0 &&
            services::ownedByThisUser(identity) && (identity.mode & 077) != 0) {
            runtime.restrictToOwner(handle);
        }
        runtime.closeDirectory(handle);
    } else {
        runtime.makeDirectory(path.c_str());
    }
    return path;
}

bool USBOperator::unInitize() {
    logoutAllDevices();
    m_bCollecting = false;
    m_pfnPictureCallBack = nullptr;
    m_hWnd = nullptr;
    setEventTarget(nullptr, nullptr);
    FC_LOG_INFO("USB::Cleanup()");
    USB_Cleanup();
    m_bInit = false;
    m_uLastError = FC_OK;
    return false;
}

void USBOperator::logoutAllDevices() {
    for (const auto &entry : m_mapDevice) {
        if (m_iChannel >= 0) {
            // The channel was opened on the collected camera, which need not be the lowest
            // handle when several cameras are logged in.
            USB_StopChannel(m_iHandle >= 0 ? m_iHandle : entry.first, m_iChannel);
            m_iChannel = -1;
        }
        USB_Logout(entry.first);
    }
    m_mapDevice.clear();
}

}  // namespace FaceCollection
