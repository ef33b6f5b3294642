// private_security.h - the Windows form of the modes 0600 and 0700: a security descriptor that
// gives the current user alone full access and inherits nothing from the parent (a protected
// DACL of one entry). Files and directories made with it are private to the user; a directory
// passes the entry on to what is made in it. Under Wine, the DACL also sets the host file's
// mode. Header-only: the SDK, the component's Windows services and fc-collect.exe share it
// through fc_common (which links advapi32 for it).
//
// Usage: PrivateSecurity security(PrivateSecurity::kFile); when security.error() is 0, pass
// security.get() to CreateFileW (directories: createPrivateDirectory). One object per thread;
// it owns its descriptor.
#ifndef FC_COMMON_PRIVATE_SECURITY_H
#define FC_COMMON_PRIVATE_SECURITY_H

#include <windows.h>
// windows.h first: sddl.h builds on it.
#include <sddl.h>

#include <string>
#include <vector>

namespace usbcam {

class PrivateSecurity {
  public:
    enum Kind { kFile, kDirectory };

    explicit PrivateSecurity(Kind kind) {
        const std::wstring user = currentUserSid();
        if (user.empty()) return;
        // Full access for the user; a directory passes it on to its files and directories.
        const std::wstring text = std::wstring(L"D:P(A;") + (kind == kDirectory ? L"OICI" : L"") +
                                  L";FA;;;" + user + L")";
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                    &descriptor_, nullptr)) {
            error_ = ::GetLastError();
            descriptor_ = nullptr;
            return;
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~PrivateSecurity() {
        if (descriptor_ != nullptr) ::LocalFree(descriptor_);
    }
    PrivateSecurity(const PrivateSecurity &) = delete;
    PrivateSecurity &operator=(const PrivateSecurity &) = delete;

    // 0 when the descriptor was made, else the Win32 error code; then get() must not be used
    // (default security is not private).
    DWORD error() const { return error_; }
    SECURITY_ATTRIBUTES *get() { return &attributes_; }

  private:
    // The current process's user as an SDDL SID string; empty with error_ set on failure.
    std::wstring currentUserSid() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            error_ = ::GetLastError();
            return std::wstring();
        }
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        wchar_t *sid = nullptr;
        if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
            !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid,
                                      &sid)) {
            error_ = ::GetLastError() != 0 ? ::GetLastError() : ERROR_INVALID_SID;
            ::CloseHandle(token);
            return std::wstring();
        }
        ::CloseHandle(token);
        std::wstring text(sid);
        ::LocalFree(sid);
        return text;
    }

    DWORD error_ = 0;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// CreateDirectoryW with a private descriptor: false with the Win32 error in GetLastError() when
// the directory is not made (ERROR_ALREADY_EXISTS when something is at path; its rules are left
// as they are).
inline bool createPrivateDirectory(const std::wstring &path) {
    PrivateSecurity security(PrivateSecurity::kDirectory);
    if (security.error() != 0) {
        ::SetLastError(security.error());
        return false;
    }
    return ::CreateDirectoryW(path.c_str(), security.get()) != 0;
}

}  // namespace usbcam

#endif  // FC_COMMON_PRIVATE_SECURITY_H
