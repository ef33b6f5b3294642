// inbox_names.cpp - telling the inboxes' names apart.
#include "hotplug/inbox_names.h"

#include <chrono>
#include <cstring>

#include "platform/process.h"

namespace usbcam {

long pidOfInboxName(const std::string &name) {
    const std::size_t prefix = std::strlen(kInboxPrefix);
    if (name.compare(0, prefix, kInboxPrefix) != 0) return 0;
    const std::size_t dash = name.find('-', prefix);
    // With no dash, or nothing between prefix and dash as in "proc--7", there is no pid to read.
    if (dash == std::string::npos || dash == prefix) return 0;
    long pid = 0;
    for (std::size_t i = prefix; i < dash; ++i) {
        // Checked before each digit is added, so pid never passes 1000000009 and fits a 32-bit
        // long.
        if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool isHiddenInboxName(const std::string &name) {
    // Cuts ".gone-" or else just the dot, so ".gone-proc-12-7" and ".proc-12-7" are both judged as
    // "proc-12-7".
    return !name.empty() && name[0] == '.' &&
           pidOfInboxName(name.substr(name.rfind(".gone-", 0) == 0 ? 6 : 1)) != 0;
}

std::string newExchangeFileName(const char *kind, std::atomic<unsigned> &sequence) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter keeps two names apart when one process draws them at the same clock tick.
    return std::string(kind) + "-" + std::to_string(thisProcessId()) + "-" + std::to_string(stamp) +
           "-" + std::to_string(sequence++) + ".json";
}

bool isExchangeFileName(const std::string &name, const char *kind) {
    const std::string prefix = std::string(kind) + "-";
    const std::string suffix = ".json";
    // Something must stand between prefix and suffix ("ask-.json" is refused); this test also
    // keeps the subtraction below from wrapping on a short name.
    return name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace usbcam
