// dshow_modes.h - a capture pin's stream capabilities in the SDK's terms, and the choice of
// the media type that streams a requested mode.
#ifndef USBCAMSDK_DSHOW_MODES_H
#define USBCAMSDK_DSHOW_MODES_H

#include <cstdint>
#include <optional>
#include <vector>

#include "sources/camera_source.h"
#include "sources/dshow/dshow_api.h"
#include "usbcamsdk/SimControl.h"

namespace usbcam::dshow {

// The frame rates of a caps entry, highest first: the rates of its frame interval range that
// are whole standard rates (60, 50, 30, 25, 24, 20, 15, 10, 5), with its highest and lowest
// rate; its AvgTimePerFrame's rate when the range is not set; none when neither is (Wine).
std::vector<std::uint32_t> ratesOf(const CapsEntry &caps);

// The modes of a capture pin, best first as the V4L2 back end orders them: MJPEG (101) before
// YUY2 (102), then larger frames before smaller, then wider before narrower. MJPEG entries
// are code 101, YUY2 entries code 102; an RGB24 entry is code 102 for a size without a YUY2
// entry (a filter that converts everything to RGB, as Wine's does). Entries of one code and
// size merge their rates; other subtypes and empty sizes are left out.
std::vector<usbsim::VideoMode> modesOf(const std::vector<CapsEntry> &caps);

// The entry that streams a requested mode: code 101 an MJPEG entry of exactly that size, code
// 102 a YUY2 entry of that size, else an RGB24 one. nullopt when there is none.
std::optional<CapsEntry> chooseFormat(const std::vector<CapsEntry> &caps,
                                      const StreamMode &requested);

// The offered rate nearest to requested (the higher one on a tie); requested when none.
std::uint32_t nearestRate(const std::vector<std::uint32_t> &rates, std::uint32_t requested);

// The AvgTimePerFrame to set for a rate on an entry: 10^7 / rate when the entry's interval
// range holds it, 0 (keep the entry's own) otherwise.
std::int64_t intervalFor(const CapsEntry &caps, std::uint32_t rate);

// True when the format a filter reports after SetFormat streams what was set (subtype and
// size; for RGB the row order may differ).
bool sameFormat(const CapsEntry &set, const CapsEntry &reported);

}  // namespace usbcam::dshow

#endif
