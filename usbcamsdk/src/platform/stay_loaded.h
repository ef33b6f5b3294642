// stay_loaded.h - keeps code mapped while SDK threads may still run it.
//
// A client may dlclose the SDK, or a library that registered an event callback, while cameras
// are logged in and channels run. Unmapping that code under a running SDK thread would crash
// the process, so:
//  - once the SDK starts its threads, it stays loaded for the rest of the process
//    (RTLD_NODELETE on itself);
//  - the library that holds a registered event callback is kept loaded (one extra reference)
//    until the SDK has stopped every thread that could call it (USB_Cleanup).
// POSIX: references through the dynamic loader (platform/posix/stay_loaded.cpp); Windows:
// module references (platform/windows/stay_loaded.cpp). Any thread.
#ifndef USBCAMSDK_STAY_LOADED_H
#define USBCAMSDK_STAY_LOADED_H

namespace usbcam {

// Keeps the SDK's own library loaded until the process ends. Idempotent.
void keepSdkLoaded();

// Keeps the library whose code holds address loaded until releaseCallbackLibraries(). One
// reference per library, however often it is called.
void keepLibraryOf(const void *address);

// Gives back the references of keepLibraryOf. Call only when no SDK thread can call into
// those libraries any more; a library whose client dlclosed it meanwhile is unloaded here.
void releaseCallbackLibraries();

}  // namespace usbcam

#endif  // USBCAMSDK_STAY_LOADED_H
