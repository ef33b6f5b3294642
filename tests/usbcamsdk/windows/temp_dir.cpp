// temp_dir.cpp (Windows) - temporary directories of the SDK tests under %TEMP%. Running a
// helper process (runProcess) is not part of the Windows build, whose tests of the usbcam-sim
// tool and the devices probe are left out.
#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "../sdk_fixture.h"

namespace sdktest {

TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() /
            ("usbcamsdk-case-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(random()));
        if (::CreateDirectoryW(candidate.wstring().c_str(), nullptr)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("CreateDirectoryW failed");
}

}  // namespace sdktest
