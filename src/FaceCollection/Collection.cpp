// The collection start: choosing the camera, its video mode and source stream type, and the
// live preview into the client's window.
#include <cstring>

#include "FaceCollection/Log.h"
#include "FaceCollection/SetCommand.h"
#include "FaceCollection/USBOperator.h"

namespace FaceCollection {
namespace {

// Turns a serial number and device name into a running preview. startCollectWork finds the login
// handle in m_mapDevice, sets a video mode, then the source stream type, and finally starts the
// preview in m_hWnd. It leaves m_iHandle and m_iChannel behind for the capture and the stop, and
// the reason for a failure in m_uLastError. This constant is the frame rate used when a listed
// mode names none.
constexpr int kDefaultFrameRateOfListedMode = 30;

// The name whose camera gets the YUY2 default and source stream.
bool isUvcCameraName(const std::string &name) { return name == "UVC Camera"; }

// Default video mode for a device name.
USB_VIDEO_PARAM defaultVideoMode(const std::string &deviceName) {
    USB_VIDEO_PARAM mode;
    std::memset(&mode, 0, sizeof mode);
    if (isUvcCameraName(deviceName)) {
        mode.iFormatType = USB_VIDEO_FORMAT_YUY2;
        mode.dwWidth = 576;
        mode.dwHeight = 720;
    } else {
        mode.iFormatType = USB_VIDEO_FORMAT_MJPEG;
        mode.dwWidth = 1280;
        mode.dwHeight = 720;
    }
    mode.dwFrameRate = 25;
    return mode;
}

}  // namespace

// Returns 0 once the preview runs and -1 otherwise. It does not touch m_bCollecting;
// FCStartCollectionFaceData sets that after a 0.
int USBOperator::startCollectWork(const char *serial, const char *deviceName) {
    // Cleared first, so that a failed look-up cannot leave the handle of an earlier start in
    // place.
    m_iHandle = -1;
    if (m_mapDevice.empty()) {
        m_uLastError = FC_ERR_CANNOT_START;
        return -1;
    }
    // Null pointers become empty texts, because constructing a std::string from null is undefined.
    // An empty name gets the MJPEG default.
    const std::string serialNumber = serial != nullptr ? serial : "";
    const std::string name = deviceName != nullptr ? deviceName : "";

    for (const auto &entry : m_mapDevice) {
        if (entry.second == serialNumber) {
            m_iHandle = entry.first;
            break;
        }
    }
    FC_LOG_INFO("[3.0][test] m_iHandle=%d[%s]", m_iHandle, serialNumber.c_str());
    getCamVideoCap(m_iHandle);

    USB_VIDEO_PARAM videoMode = defaultVideoMode(name);
    int streamType = USB_VIDEO_FORMAT_MJPEG;
    // The default for the name is tried first. If the camera refuses it, the first mode listed for
    // this handle replaces it; with no listed mode, the same default is simply sent a second time.
    if (!sendSetCommand(m_iHandle, USB_SET_VIDEO_PARAM, videoMode)) {
        const auto listed = m_mapCamVideoCap.find(m_iHandle);
        if (listed != m_mapCamVideoCap.end() && !listed->second.empty()) {
            const USB_VIDEO_CAP &first = listed->second.front();
            videoMode.iFormatType = first.byFormatType;
            videoMode.dwWidth = first.dwWidth;
            videoMode.dwHeight = first.dwHeight;
            // dwFrameRate[0] is read only when the count says it exists. A listed 640x480 mode
            // with a count of 0 is therefore requested at 30 frames, not at the 25 of the default.
            videoMode.dwFrameRate = first.iFrameRateCount > 0
                                        ? first.dwFrameRate[0]
                                        : static_cast<unsigned>(kDefaultFrameRateOfListedMode);
            // Keeps the source stream in the same format as the mode that is about to be set.
            streamType = first.byFormatType;
            FC_LOG_INFO("m_mapCamVideoCap[m_iHandle]=%d[%d-%d-%d-%d-%d]",
                        static_cast<int>(listed->second.size()),
                        static_cast<int>(videoMode.dwWidth), static_cast<int>(videoMode.dwHeight),
                        static_cast<int>(videoMode.dwFrameRate), videoMode.iFormatType, streamType);
        }
        if (!sendSetCommand(m_iHandle, USB_SET_VIDEO_PARAM, videoMode)) {
            FC_LOG_ERROR(
                "Failed to invoke USBCamera_SetConfig with USB_SET_VIDEO_PARAM, error code : %d.",
                static_cast<int>(USB_GetLastError()));
            m_uLastError = FC_ERR_VIDEO_MODE;
            return -1;
        }
    }

    // The name decides last: for "UVC Camera" the stream type is YUY2 even if the fallback above
    // picked a listed mode of another format.
    if (isUvcCameraName(name)) {
        streamType = USB_VIDEO_FORMAT_YUY2;
    }
    USB_SRC_STREAM_CFG streamConfig;
    std::memset(&streamConfig, 0, sizeof streamConfig);
    streamConfig.iStreamType = streamType;
    // A refusal here reports the same FC_ERR_VIDEO_MODE as a refused mode, so only the log tells
    // the two apart.
    if (!sendSetCommand(m_iHandle, USB_SET_SRC_STREAM_TYPE, streamConfig)) {
        FC_LOG_ERROR(
            "Failed to invoke USB_SET_SRC_STREAM_TYPE with USB_SET_VIDEO_PARAM, error code : %d.",
            static_cast<int>(USB_GetLastError()));
        m_uLastError = FC_ERR_VIDEO_MODE;
        return -1;
    }

    FC_LOG_INFO("[3.0][test] USB_StartPreview");
    USB_PREVIEW_PARAM preview;
    std::memset(&preview, 0, sizeof preview);
    preview.dwSize = sizeof preview;
    preview.dwStreamType = USB_PREVIEW_STREAM_MAIN;
    preview.hWindow = m_hWnd;
    m_iChannel = USB_StartPreview(m_iHandle, &preview);
    // Zero is a valid channel; only a negative value means that the preview did not start.
    if (m_iChannel >= 0) {
        FC_LOG_INFO("[3.0][test] USB_StartPreview end");
        m_uLastError = FC_OK;
        return 0;
    }
    FC_LOG_ERROR("Failed to invoke USB_StartPreview, error code : %d.",
                 static_cast<int>(USB_GetLastError()));
    m_uLastError = FC_ERR_PREVIEW;
    return -1;
}

}  // namespace FaceCollection
