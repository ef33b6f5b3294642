// login_table.h - the SDK's logins: their handles, settings and preview channels.
#ifndef USBCAMSDK_LOGIN_TABLE_H
#define USBCAMSDK_LOGIN_TABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/preview_channel.h"
#include "sources/camera_source.h"
#include "usbcamsdk/SimControl.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

// One login: the identity of the camera it names, its settings and its preview channel. A
// login outlives its camera: while no attached camera has its identity its calls fail with
// USB_ERROR_DEVICE_UNPLUGGED, and when a camera with that identity is attached again the same
// login works again. Its event callback is registered with the event hub, which owns it.
struct Login {
    int handle = -1;
    std::uint32_t vid = 0;
    std::uint32_t pid = 0;
    std::string serialNumber;
    std::optional<StreamMode> mode;
    int streamType = USB_VIDEO_FORMAT_MJPEG;
    std::shared_ptr<PreviewChannel> channel;  // shared with captures waiting for a frame
    int channelNumber = -1;

    // Whether the login names the camera with this identity (VID, PID and serial number).
    bool names(const usbsim::CameraSpec &camera) const;
};

// The live logins by handle, and the numbers given to new logins and channels (from 0, again
// after restartNumbering()). Hands channels out to be stopped rather than stopping them: a
// channel is stopped (and its thread joined) only once the SDK's lock is released. Not
// thread-safe: the SDK uses it under its lock.
class LoginTable {
  public:
    // Opens a login on the camera with this identity and returns its handle.
    int open(const usbsim::CameraSpec &camera);

    // The login with this handle, null when there is none.
    Login *find(int handle);

    // Ends a login; its channel, when it had one, is handed back.
    std::shared_ptr<PreviewChannel> close(int handle);

    // Ends every login and hands back their channels.
    std::vector<std::shared_ptr<PreviewChannel>> closeAll();

    // Takes the channels of the logins on this camera out of them (into stopped), except skip.
    void retireChannels(const usbsim::CameraSpec &camera, const PreviewChannel *skip,
                        std::vector<std::shared_ptr<PreviewChannel>> &stopped);

    // Asks the channels of the logins on this camera to end, except skip; they stay in place.
    void requestStopChannels(const usbsim::CameraSpec &camera, const PreviewChannel *skip);

    // The number of the next channel.
    int nextChannelNumber() { return nextChannel_++; }

    // Handles and channel numbers start from 0 again.
    void restartNumbering();

  private:
    std::map<int, Login> logins_;
    int nextHandle_ = 0;
    int nextChannel_ = 0;
};

}  // namespace usbcam

#endif
