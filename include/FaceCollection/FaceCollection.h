// FaceCollection.h - collect face pictures of a person from USB cameras.
//
// A client initialises the library with its callbacks and a window, lists the attached
// cameras, starts a live preview of one of them in the window, captures any number of JPEG
// pictures (each handed to the picture callback as a file path), stops the preview and shuts
// the library down:
//
//     FCInitFaceCollection(info, onPicture, onEvent, user, window);
//     std::vector<FaceCollection::USBDeviceInfo> cameras;
//     FCGetCurrTimeDev(cameras);
//     FCStartCollectionFaceData(cameras[0].strDevSn.c_str(), cameras[0].strDevName.c_str());
//     FCCapturePicture();                      // onPicture(path, length, user) runs inside
//     FCStopCollectionFaceData();
//     FCUninitFaceCollection();
//
// Results: the int exports return 0 for success and -1 for failure, except
// FCInitFaceCollection, which returns 1 for failure. The reason of a failure is the code that
// FCGetLastError returns afterwards (FCErrorCode). FCGetCurrTimeDev reports failure by its
// result alone.
//
// Threads: the library starts no thread of its own. Every export runs on the calling thread;
// calls that overlap on several threads are not serialised, so a client calls the exports from
// one thread at a time. The picture callback runs on the thread of FCCapturePicture, before it
// returns. The event callback runs on a thread of the camera SDK; it is never called with a
// null pointer, and never after FCUninitFaceCollection has returned: the shut-down waits for
// an event callback that is running, so the callback must not wait for the thread that shuts
// down.
//
// Ownership: the path handed to the picture callback is valid only during the call; the file
// stays on disk until the next capture deletes it. The vector of FCGetCurrTimeDev belongs to
// the caller, who must be built against the same C++ standard library as this library.
//
// Files: the library works in its data directory ($FC_DATA_DIR, else
// $XDG_DATA_HOME/FaceCollection/, else ~/.local/share/FaceCollection/): pictures in "snapshot",
// the camera SDK's log in "USBCameraSDKLog", its own log in FaceCollection.log unless
// $LOG4CXX_CONFIGURATION names a log4cxx configuration. "snapshot.made" records the snapshot
// directory the library made (only that one is ever emptied; a "snapshot" it did not make is
// kept as "snapshot.kept-<UTC time>"), and "snapshot.lock" keeps the captures of several
// processes on one data directory apart. A data directory that exists keeps its mode; one
// that the group or others can write to is refused. A log record that cannot be written is
// dropped, and the first such is reported on standard error; no export throws.
//
// Linking: find_package(FaceCollection CONFIG) and the target FaceCollection::FaceCollection,
// or pkg-config --cflags --libs FaceCollection. The library is libFaceCollection.so.1; it is
// linked against the camera SDK libusbcamsdk.so.1.
#ifndef FACECOLLECTION_FACECOLLECTION_H
#define FACECOLLECTION_FACECOLLECTION_H

#include <string>
#include <vector>

#ifdef _WIN32
// FaceCollection.dll: its own build exports the functions, a client imports them. HWND is
// the window type of <windows.h>.
#include <windows.h>
#ifdef FC_BUILDING_DLL
#define FC_EXPORT __declspec(dllexport)
#else
#define FC_EXPORT __declspec(dllimport)
#endif
#else
#define FC_EXPORT __attribute__((visibility("default")))

// The window that the live preview is drawn into: on X11 the Window id, cast to a pointer.
// The library stores it and hands it to the camera SDK unread; null shows no preview.
typedef void *HWND;
#endif

namespace FaceCollection {

// Last-error codes of FCGetLastError. FCErrorText gives the text of each.
enum FCErrorCode : unsigned int {
    FC_OK = 0,                  // the last operation that sets a code succeeded
    FC_ERR_PICTURE_PATH = 6,    // no picture file path could be made
    FC_ERR_CANNOT_START = 7,    // a collection already runs, or no camera is logged in
    FC_ERR_NOT_COLLECTING = 8,  // no collection is running
    FC_ERR_STARTUP = 11,        // start-up failed: the device enumeration failed
    FC_ERR_PREVIEW = 18,        // the camera SDK refused to start the preview
    FC_ERR_SNAPSHOT = 19,       // the camera SDK refused the snapshot
    FC_ERR_VIDEO_MODE = 20,     // the camera refused the video mode or source stream type
};

// Short English text of a last-error code, for messages; never null. Header-only, so it adds
// no export to the library.
inline const char *FCErrorText(unsigned int code) {
    switch (code) {
        case FC_OK:
            return "success";
        case FC_ERR_PICTURE_PATH:
            return "no picture file path could be made";
        case FC_ERR_CANNOT_START:
            return "a collection already runs or no camera is logged in";
        case FC_ERR_NOT_COLLECTING:
            return "no collection is running";
        case FC_ERR_STARTUP:
            return "the camera SDK's device enumeration failed";
        case FC_ERR_PREVIEW:
            return "the camera SDK refused to start the preview";
        case FC_ERR_SNAPSHOT:
            return "the camera SDK refused the snapshot";
        case FC_ERR_VIDEO_MODE:
            return "the camera refused the video mode";
        default:
            return "unknown error code";
    }
}

// Machine information that the client passes to FCInitFaceCollection. The library neither
// reads nor forwards it.
struct struFaceCollectionMachineInfo {
    char szMachineName[64];
    char szReserved[64];
};

// Kind of a device event handed to the event callback.
enum EventType : int {
    FC_EVENT_STATUS_ON = 0,   // a camera was plugged in
    FC_EVENT_STATUS_OFF = 1,  // a camera was pulled out
};

// Picture callback: the JPEG file's path, the path's length in bytes and the client's user
// pointer. It runs on the thread that called FCCapturePicture, before that call returns; a
// null callback is not called. Its result is ignored. On Windows the path is in the process's
// active code page (CP_ACP), as CreateFileA and fopen take it.
typedef int (*FCPictureCallBack)(const char *path, int length, void *user);

// Event callback: the event and the client's user pointer. It runs on a thread of the camera
// SDK (see Threads above); a null callback is not called. Its result is ignored. It does not
// say which camera the event came from; FCGetCurrTimeDev tells what is attached now.
typedef int (*FCEventCallBack)(EventType event, void *user);

// One attached camera, as FCGetCurrTimeDev lists it.
struct USBDeviceInfo {
    std::string strDevManufacturer;
    std::string strDevName;
    std::string strDevSn;  // pass to FCStartCollectionFaceData with strDevName
    int iDevType = 0;      // 1, 2 or 5
};

// Starts the camera SDK (its log goes to "USBCameraSDKLog" in the data directory), logs in to
// every attached camera of type 1, 2 or 5, registers for its plug events and keeps the
// callbacks, the user pointer and the window. The machine information is ignored; null
// callbacks are accepted. Returns 0 and leaves the last-error code as it was, or 1 with code
// 11 when the camera SDK's device enumeration failed (the callbacks are not kept then). A failed
// SDK initialisation or SDK log set-up is only logged. Calling it again runs the whole start-up
// again.
FC_EXPORT int FCInitFaceCollection(struFaceCollectionMachineInfo info,
                                   FCPictureCallBack pictureCallBack, FCEventCallBack eventCallBack,
                                   void *user, HWND window);

// Stops a running preview, logs every camera out, releases the camera SDK and forgets the
// callbacks, the user pointer and the window; also when start-up never ran or failed. Returns
// 0 and sets code 0.
FC_EXPORT int FCUninitFaceCollection();

// Starts the live preview of the logged-in camera with this serial number into the window,
// using the device name to choose the video mode (both as FCGetCurrTimeDev lists them; the
// camera's first listed mode when it refuses the default one). Returns 0 and sets code 0, or
// -1 with code 7 (a collection already runs, or no camera is logged in), 20 (the camera
// refused the video mode on both attempts, or the source stream type) or 18 (the camera SDK
// refused to start the preview). A failed start leaves no collection running.
FC_EXPORT int FCStartCollectionFaceData(const char *serialNumber, const char *deviceName);

// Stops the running preview; the camera stays logged in. Returns 0 and sets code 0, or -1
// with code 8 when no collection runs.
FC_EXPORT int FCStopCollectionFaceData();

// Takes a JPEG picture of the running preview into "snapshot" in the data directory, after
// deleting the pictures there, and calls the picture callback with its path on this thread
// before returning (about 100 ms after the camera SDK wrote the file). Returns 0 and sets
// code 0, or -1 with code 8 (no collection runs), 6 (no picture file path could be made) or
// 19 (the camera SDK refused the snapshot; the callback is not called).
//
// From the deletion until the callback has returned, the capture holds an exclusive lock on
// "snapshot.lock" in the data directory, so that another process's capture cannot delete the
// picture before this client has it. It waits at most 10 seconds for another process's
// capture; when the wait runs out, or the lock cannot be taken at all (what is at
// "snapshot.lock" is replaced when it is not a regular file of the user's, and a non-empty
// directory there cannot be), it returns -1 with code 6 and an error record, and no picture
// is taken.
FC_EXPORT int FCCapturePicture();

// True from a successful FCStartCollectionFaceData until the stop or the shut-down. It does
// not ask the camera, and sets no code.
FC_EXPORT bool FCIsCollectingFaceData();

// The code of the last operation that sets one (FCErrorCode): 0 before any such operation.
FC_EXPORT unsigned int FCGetLastError();

// Fills the list with the cameras of type 1, 2 or 5 attached now (emptied first), and logs in
// to (and registers for the plug events of) those that are new, so that they can be started.
// Returns true, also for an empty list; false before start-up (the list is left alone) or when
// the camera SDK's enumeration failed (the list is empty). Sets no code.
FC_EXPORT bool FCGetCurrTimeDev(std::vector<USBDeviceInfo> &devices);

}  // namespace FaceCollection

#endif  // FACECOLLECTION_FACECOLLECTION_H
