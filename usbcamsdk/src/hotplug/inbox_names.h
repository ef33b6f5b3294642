// inbox_names.h - the names of the per-process inboxes (process_inbox.h), on every system:
// "proc-<pid>-<stamp>" when listed, ".proc-…" while made, ".gone-proc-…" while removed, each
// with its "lock" file.
#ifndef USBCAMSDK_INBOX_NAMES_H
#define USBCAMSDK_INBOX_NAMES_H

#include <atomic>
#include <string>

namespace usbcam {

inline constexpr const char *kInboxPrefix = "proc-";
inline constexpr const char *kInboxLockFile = "lock";

// The pid in "proc-<pid>-<stamp>", or 0 when the name is not a listed inbox's.
long pidOfInboxName(const std::string &name);

// True for the hidden name of an inbox being made (".proc-…") or removed (".gone-proc-…").
bool isHiddenInboxName(const std::string &name);

// The names of the files a tool and a process exchange in an inbox: a fresh
// "<kind>-<pid>-<stamp>-<n>.json" of this process (n from sequence, one per kind), and whether
// a name is one of that kind ("req" requests, "ask" list queries).
std::string newExchangeFileName(const char *kind, std::atomic<unsigned> &sequence);
bool isExchangeFileName(const std::string &name, const char *kind);

}  // namespace usbcam

#endif
