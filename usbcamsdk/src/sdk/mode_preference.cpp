// mode_preference.cpp - parsing and applying the preferred video mode.
#include "sdk/mode_preference.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace {

// Accepts only a whole positive decimal number that fits 32 bits: from_chars takes no blanks or
// sign for an unsigned value, and stops at the first non-digit, so "1920" gives 1920 while
// "1920p", "0" and "" give none.
std::optional<std::uint32_t> dimension(const std::string &text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

}  // namespace

bool ModePreference::matches(int formatCode, std::uint32_t modeWidth,
                             std::uint32_t modeHeight) const {
    return (!format || *format == formatCode) && (!width || *width == modeWidth) &&
           (!height || *height == modeHeight);
}

std::optional<ModePreference> parseModePreference(const std::string &text) {
    std::string lower = text;
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ModePreference preference;
    std::string size = lower;
    const size_t colon = lower.find(':');
    // Without a colon the whole text is tried as a format first: "mjpeg" sets only the format,
    // while "1920x1080" is no format and stays in size.
    const std::string format = colon == std::string::npos ? lower : lower.substr(0, colon);
    if (format == "mjpeg" || format == "yuy2") {
        preference.format = format == "mjpeg" ? USB_VIDEO_FORMAT_MJPEG : USB_VIDEO_FORMAT_YUY2;
        size = colon == std::string::npos ? "" : lower.substr(colon + 1);
    } else if (colon != std::string::npos) {
        // A colon needs a known format before it, so ":640x480" is refused.
        return std::nullopt;
    }
    if (!size.empty()) {
        const size_t by = size.find('x');
        if (by == std::string::npos) return std::nullopt;
        preference.width = dimension(size.substr(0, by));
        // The split is at the first x, so "640x480x2" leaves "480x2" here, which dimension()
        // refuses.
        preference.height = dimension(size.substr(by + 1));
        if (!preference.width || !preference.height) return std::nullopt;
    }
    // Only an empty text gets this far with nothing set.
    if (!preference.format && !preference.width) return std::nullopt;
    return preference;
}

std::optional<ModePreference> modePreferenceFromEnvironment() {
    const char *text = std::getenv(kModePreferenceVariable);
    if (text == nullptr || *text == '\0') return std::nullopt;
    return parseModePreference(text);
}

bool preferModes(std::vector<usbsim::VideoMode> &modes, const ModePreference &preference) {
    const auto firstOther =
        std::stable_partition(modes.begin(), modes.end(), [&](const usbsim::VideoMode &mode) {
            return preference.matches(mode.formatCode, mode.width, mode.height);
        });
    // With no match, or an empty list, the second group starts at begin().
    return firstOther != modes.begin();
}

}  // namespace usbcam
