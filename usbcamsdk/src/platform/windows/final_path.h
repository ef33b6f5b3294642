// final_path.h - whether a handle opened by name is the directory entry of that name itself.
//
// A reparse point (junction, symbolic link) is refused by its attribute. Wine, though, resolves
// a host's symbolic link when it opens a name and shows it as the file it points to, with no
// reparse point; deleting through such a handle deletes the target. The final path of the
// handle tells them apart: for the entry itself it is the final path of the name's directory
// followed by the name.
#ifndef USBCAMSDK_WINDOWS_FINAL_PATH_H
#define USBCAMSDK_WINDOWS_FINAL_PATH_H

#include <windows.h>

#include <string>

namespace usbcam {

// True when handle, opened for path, is the entry at path and not something a link there
// leads to. Any thread.
bool opensTheEntryItself(HANDLE handle, const std::string &path);

// True while the entry at path (a reparse point not followed) is the file that handle is open
// on: false once it was deleted or replaced. When handle tells nothing of its file, the file is
// taken as the one named (true). Any thread.
bool isOpenFileAt(HANDLE handle, const std::string &path);

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOWS_FINAL_PATH_H
