// inbox_files.h - the few file operations of the hot-plug protocol that differ between
// systems: the process's own id and name, joining inbox paths, claiming a file by rename,
// removing a file without following a link, and telling a real directory. The POSIX forms are
// in inbox_files.cpp, the Windows forms in platform/windows/inbox_files.cpp. Any thread.
#ifndef USBCAMSDK_INBOX_FILES_H
#define USBCAMSDK_INBOX_FILES_H

#include <string>

namespace usbcam {

// The id of this process, as inbox and request names carry it.
long thisProcessId();

// The short name of this process's program (its file name without directories; on Windows
// without ".exe" too).
std::string thisProgramName();

// directory + the system's separator + name.
std::string inboxFilePath(const std::string &directory, const std::string &name);

// Renames from to to (a name that nobody else uses); of several processes claiming one file,
// only one succeeds. False when the file is gone.
bool claimInboxFile(const std::string &from, const std::string &to);

// Removes the file at path itself: a link there is removed, never what it points to, and a
// link in place of its directory is not entered.
bool removeInboxFile(const std::string &path);

// True when path is a directory itself, not a link to one.
bool isInboxDirectory(const std::string &path);

}  // namespace usbcam

#endif
