// PrivateToUser.h (Windows) - reads back whether a file or directory is private to this
// process's user, the Windows form of a test of modes 0600 and 0700.
#ifndef FC_TEST_SUPPORT_WINDOWS_PRIVATE_TO_USER_H
#define FC_TEST_SUPPORT_WINDOWS_PRIVATE_TO_USER_H

#include <filesystem>

namespace fctest {

// True when path's DACL is protected (inherits nothing) and has one entry, full access for this
// process's user. Wine 8 keeps no DACL: it sets the host file's mode from the one given and
// reads back a DACL made from that mode (SYSTEM, the owner, and Everyone for the "other" bits);
// under Wine, true when no entry is for anyone but SYSTEM and the user, and the user has full
// access. False when the DACL cannot be read.
bool privateToUser(const std::filesystem::path &path);

}  // namespace fctest

#endif  // FC_TEST_SUPPORT_WINDOWS_PRIVATE_TO_USER_H
