// inbox_names.h - the names of the per-process inboxes (process_inbox.h), on every system:
// "proc-<pid>-<stamp>" when listed, ".proc-…" while made, ".gone-proc-…" while removed, each
// with its "lock" file.
#ifndef USBCAMSDK_INBOX_NAMES_H
#define USBCAMSDK_INBOX_NAMES_H

#include <string>

namespace usbcam {

inline constexpr const char *kInboxPrefix = "proc-";
inline constexpr const char *kInboxLockFile = "lock";

// The pid in "proc-<pid>-<stamp>", or 0 when the name is not a listed inbox's.
long pidOfInboxName(const std::string &name);

// True for the hidden name of an inbox being made (".proc-…") or removed (".gone-proc-…").
bool isHiddenInboxName(const std::string &name);

}  // namespace usbcam

#endif
