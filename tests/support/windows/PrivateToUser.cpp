// PrivateToUser.cpp (Windows) - the DACL of a file or directory read back with
// GetNamedSecurityInfoW and compared with the one private descriptor.
#include "support/windows/PrivateToUser.h"

#include <windows.h>
// windows.h first: aclapi.h builds on it.
#include <aclapi.h>

#include <vector>

namespace fctest {
namespace {

bool underWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// This process's user, as a SID in a buffer.
std::vector<unsigned char> currentUser() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    std::vector<unsigned char> user(256);
    DWORD size = static_cast<DWORD>(user.size());
    // TokenUser writes a TOKEN_USER followed by the SID it points to, both inside this buffer. An
    // empty vector tells the caller that the query failed.
    if (token == nullptr || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        user.clear();
    }
    if (token != nullptr) ::CloseHandle(token);
    // The SID pointer refers into the vector's own storage, so the vector may be moved but not
    // copied: a copy would still point into the old one.
    return user;
}

}  // namespace

bool privateToUser(const std::filesystem::path &path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // On success dacl points into descriptor, so descriptor is freed only after the last entry is
    // read.
    if (::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const std::vector<unsigned char> user = currentUser();
    PSID userSid =
        user.empty()
            ? nullptr
            : reinterpret_cast<TOKEN_USER *>(const_cast<unsigned char *>(user.data()))->User.Sid;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const bool wine = underWine();
    // A null DACL grants everyone access and an empty one grants nobody any, so both fail here,
    // before the loop.
    bool result = userSid != nullptr && dacl != nullptr && dacl->AceCount >= 1 &&
                  (wine || ((control & SE_DACL_PROTECTED) != 0 && dacl->AceCount == 1));
    unsigned char systemSid[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof systemSid;
    ::CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &systemSize);
    bool userHasAll = false;
    for (WORD i = 0; result && i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) {
            result = false;
            break;
        }
        const auto *ace = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        // The SID is stored inline in the entry, starting at SidStart.
        PSID sid = const_cast<DWORD *>(&ace->SidStart);
        const bool forUser = ::EqualSid(sid, userSid) != 0;
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            !(forUser || (wine && ::EqualSid(sid, systemSid)))) {
            result = false;
        }
        // One entry must hold every bit of FILE_ALL_ACCESS; rights are not added up across
        // entries. A read and execute mask, 0x1200A9, is not enough.
        userHasAll = userHasAll || (forUser && (ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS);
    }
    ::LocalFree(descriptor);
    return result && userHasAll;
}

}  // namespace fctest
