// USBOperator.h - the one object behind the exports.
//
// USBOperator holds all state of the component: the logins, the chosen camera, its preview
// channel and video modes, the client's callbacks, user pointer and window, the status flags
// and the last-error code. There is one instance per loaded library, made by getInstance on
// the first export call and destroyed when the library is unloaded.
//
// Threads: the exports call its members on the client's thread and nothing is locked; the
// camera SDK calls DeviceEventCallBack on a thread of its own, which reads only the event
// callback and the user pointer (both atomic, see setEventTarget).
#ifndef FACECOLLECTION_USBOPERATOR_H
#define FACECOLLECTION_USBOPERATOR_H

#include <usbcamsdk/USBCamSDK.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "FaceCollection/FaceCollection.h"

namespace FaceCollection {

class USBOperator {
  public:
    // The one instance, made on the first call; null only when it could not be allocated
    // (the next call tries again). Any thread; once the instance exists, a single acquire
    // load inlined into the caller.
    static USBOperator *getInstance() {
        USBOperator *instance = s_instance.load(std::memory_order_acquire);
        if (__builtin_expect(instance != nullptr, 1)) {
            return instance;
        }
        return createInstance();
    }

    USBOperator();
    ~USBOperator();
    USBOperator(const USBOperator &) = delete;
    USBOperator &operator=(const USBOperator &) = delete;

    // Start-up: brings the camera SDK up, logs every accepted camera in and keeps the
    // callbacks, user pointer and window. Returns false on success, true on failure (code 11).
    bool Initize(FCPictureCallBack pictureCallBack, FCEventCallBack eventCallBack, void *user,
                 HWND window);
    // Shut-down: stops the recorded channel, logs every camera out, forgets the callbacks and
    // releases the camera SDK. Always returns false and sets code 0.
    bool unInitize();

    // Lists the attached cameras of an accepted type into devices and offers every camera not
    // yet logged in to admission. False before start-up or when the enumeration fails.
    bool getCurrDevInfo(std::vector<USBDeviceInfo> &devices);

    // Starts the preview of the camera with serial number serial into the window, choosing
    // the video mode by deviceName. 0 on success, -1 with the reason in m_uLastError. Null
    // strings are read as empty strings.
    int startCollectWork(const char *serial, const char *deviceName);

    // Takes a picture of the collected camera and hands its path to the picture callback.
    // 0 on success, -1 with the reason in m_uLastError. Holds the lock on "snapshot.lock" in
    // the data directory from the purge until the callback has returned, waiting at most 10 s
    // for another process's capture; a wait that runs out or a lock that cannot be taken
    // gives -1, code 6 and an error record, and no picture.
    int capturePicture();

    // Admission of one enumerated device; user must be the operator. Called by start-up and
    // by the device query on the client's thread.
    static void EnumDeviceCallBack(USB_DEVICE_INFO *device, void *user);

    // The event relay registered with the camera SDK; called on the SDK's event thread.
    // Relays event 31 to the client's event callback and always returns 0.
    static int DeviceEventCallBack(int handle, unsigned int event, void *detail,
                                   unsigned int status, void *user);

    // The state, in declaration order. The exports read and write some fields directly.
    std::map<int, std::string> m_mapDevice;  // login handle -> serial number
    unsigned int m_uLastError;               // FCErrorCode
    FCPictureCallBack m_pfnPictureCallBack;
    std::atomic<FCEventCallBack> m_pfnEventCallBack;  // read by the relay's thread
    std::atomic<void *> m_pUser;                      // read by the relay's thread
    bool m_bCollecting;
    HWND m_hWnd;
    int m_iHandle;   // login handle of the last collection start, -1 for none
    int m_iChannel;  // its preview channel, -1 for none
    bool m_bInit;
    std::map<int, std::vector<USB_VIDEO_CAP>> m_mapCamVideoCap;  // login handle -> modes
    std::atomic<int> m_iRelaysRunning;  // relays between reading and calling the callback

  private:
    friend struct USBOperatorInspector;  // white-box tests of the private steps

    // The instance once made; deleted when the library is unloaded (USBOperator.cpp).
    static std::atomic<USBOperator *> s_instance;
    // Makes the instance under the creation lock unless another thread made it first.
    static USBOperator *createInstance();
    // Deletes the instance when the library is unloaded.
    struct InstanceDestroyer {
        ~InstanceDestroyer();
    };
    static InstanceDestroyer s_destroyer;

    bool Init();
    std::string makeSdkLogDirectory();
    void logoutAllDevices();
    void AddEnumDevice(USB_DEVICE_INFO *device);
    void getCamVideoCap(int handle);
    // Purges and remakes the snapshot directory (only one that the component made: another is
    // moved aside as "snapshot.kept-<time>") and returns the next picture's path, or "".
    std::string makeTempFacePicturePath();
    void deleteDirectory(const std::string &dir);
    // Marks the snapshot directory of this data directory (ending with a separator) and records
    // it in "snapshot.made" as the one the component made, so that later purges empty it.
    void recordSnapshotDirectory(const std::string &dataDirectory);

    // Replaces the event callback and user pointer so that the relay never sees a callback
    // with another callback's user pointer, and returns only when no relay still runs with
    // the old pair (unless called from inside the relay).
    void setEventTarget(FCEventCallBack eventCallBack, void *user);
};

}  // namespace FaceCollection

#endif  // FACECOLLECTION_USBOPERATOR_H
