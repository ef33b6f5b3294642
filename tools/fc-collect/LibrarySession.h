// LibrarySession.h - the FaceCollection library, started and shut down by RAII.
#ifndef FC_COLLECT_LIBRARYSESSION_H
#define FC_COLLECT_LIBRARYSESSION_H

#include <FaceCollection/FaceCollection.h>

#include <string>
#include <vector>

namespace fccollect {

// The library between FCInitFaceCollection and FCUninitFaceCollection. At most one exists at a
// time; it is made, used and destroyed on the main thread, which is the only thread that calls
// the library's exports. The callbacks and the user pointer must stay valid for its life; so
// must the window, which the library hands to the camera SDK.
class LibrarySession {
  public:
    // Starts the library up. Throws ToolError ("cannot start up the library", code 11).
    LibrarySession(FaceCollection::FCPictureCallBack onPicture,
                   FaceCollection::FCEventCallBack onEvent, void *user, HWND window);
    // Shuts the library down; this also stops a collection that still runs.
    ~LibrarySession();

    LibrarySession(const LibrarySession &) = delete;
    LibrarySession &operator=(const LibrarySession &) = delete;

    // The cameras attached now; the library logs in to those that are new. Throws ToolError
    // when the library cannot list them.
    std::vector<FaceCollection::USBDeviceInfo> cameras() const;
};

// A running collection (live preview) of one camera, stopped when the object goes. Lives
// inside a LibrarySession, on the main thread.
class Collection {
  public:
    // Starts the collection. Throws ToolError ("cannot start the collection", code 7, 18, 20,
    // with the likely cause).
    Collection(const std::string &serialNumber, const std::string &deviceName);
    ~Collection();

    Collection(const Collection &) = delete;
    Collection &operator=(const Collection &) = delete;

    // Takes one picture; the picture callback runs before this returns. Throws ToolError
    // ("cannot take picture N", code 6, 8, 19).
    void capture(int pictureNumber);

  private:
    std::string serialNumber_;
};

// The camera SDK's own cause of the library failure just seen, in words a user acts on, with
// the SDK's code and text; empty when the SDK's last error names no cause of its own. Asks the
// SDK (USB_GetLastError) and so must come right after the failed call, before any other.
std::string cameraSdkCause(const std::string &serialNumber, unsigned int libraryCode);

}  // namespace fccollect

#endif
