// mode_preference.h - the video mode that a program asks every camera to offer first
// ($USBCAMSDK_MODE), e.g. fc-collect's `capture --size 1920x1080`.
#ifndef USBCAMSDK_MODE_PREFERENCE_H
#define USBCAMSDK_MODE_PREFERENCE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// Environment variable of the preferred mode: "FORMAT", "WxH" or "FORMAT:WxH", FORMAT being
// mjpeg or yuy2 (any case), e.g. "mjpeg:1920x1080".
inline constexpr const char *kModePreferenceVariable = "USBCAMSDK_MODE";

// A preferred format and/or size; an unset part matches any.
struct ModePreference {
    std::optional<int> format;  // USB_VIDEO_FORMAT_*
    std::optional<std::uint32_t> width, height;

    bool matches(int formatCode, std::uint32_t modeWidth, std::uint32_t modeHeight) const;
};

// Parses a preference; none for a text that is not one.
std::optional<ModePreference> parseModePreference(const std::string &text);

// The preference of $USBCAMSDK_MODE; none when it is unset, empty or not a preference. Read
// afresh on every call, so that a program may set it before USB_Init. Any thread.
std::optional<ModePreference> modePreferenceFromEnvironment();

// Puts the modes that match first, in their order, the others after them. Returns whether
// any matched. A camera without a matching mode lists and accepts its modes as before.
bool preferModes(std::vector<usbsim::VideoMode> &modes, const ModePreference &preference);

}  // namespace usbcam

#endif
