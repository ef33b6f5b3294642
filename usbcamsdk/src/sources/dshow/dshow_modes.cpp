// dshow_modes.cpp - ordering stream capabilities, choosing a media type for a mode.
#include "sources/dshow/dshow_modes.h"

#include <algorithm>
#include <cstdlib>

#include "usbcamsdk/USBCamSDK.h"

namespace usbcam::dshow {

namespace {

// Translates between a capture pin's stream capabilities and the SDK's modes. modesOf() folds the
// caps entries into a sorted list of modes, with the rates that ratesOf() finds for them. In the
// other direction, chooseFormat() picks the caps entry for a requested mode, nearestRate() settles
// on an offered rate, and intervalFor() turns that rate into a frame interval to set. The
// functions keep no state, so both directions must apply the same rules to the same caps, above
// all the one that RGB24 stands in for YUY2.
constexpr std::int64_t kSecond = 10000000;  // 100 ns units
constexpr std::size_t kMaxRates = 32;

std::uint32_t rateOfInterval(std::int64_t interval) {
    if (interval <= 0) return 0;
    // Adding half the interval rounds to the nearest rate: 333667 (29.97 frames per second) gives
    // 30, where plain division would give 29.
    return static_cast<std::uint32_t>((kSecond + interval / 2) / interval);
}

int codeOf(Subtype subtype) {
    switch (subtype) {
        case Subtype::Mjpeg:
            return USB_VIDEO_FORMAT_MJPEG;
        case Subtype::Yuy2:
        case Subtype::Rgb24:
            return USB_VIDEO_FORMAT_YUY2;
        default:
            // 0 marks a subtype that cannot be offered; modesOf() skips such entries.
            return 0;
    }
}

std::uint32_t widthOf(const CapsEntry &caps) { return static_cast<std::uint32_t>(caps.width); }
std::uint32_t heightOf(const CapsEntry &caps) {
    return static_cast<std::uint32_t>(std::abs(caps.height));
}

}  // namespace

std::vector<std::uint32_t> ratesOf(const CapsEntry &caps) {
    std::vector<std::uint32_t> rates;
    if (caps.minInterval > 0 && caps.maxInterval >= caps.minInterval) {
        const std::uint32_t highest = rateOfInterval(caps.minInterval);
        // An interval above two seconds rounds to rate 0, so the lowest rate is held at 1.
        const std::uint32_t lowest = std::max<std::uint32_t>(1, rateOfInterval(caps.maxInterval));
        rates.push_back(highest);
        // Both comparisons are strict because the ends of the range are added separately and would
        // otherwise appear twice. A range of 333333 to 2000000 has the ends 30 and 5 and yields
        // 30, 25, 24, 20, 15, 10, 5.
        for (std::uint32_t rate : {60u, 50u, 30u, 25u, 24u, 20u, 15u, 10u, 5u})
            if (rate < highest && rate > lowest) rates.push_back(rate);
        if (lowest < highest) rates.push_back(lowest);
    } else if (const std::uint32_t rate = rateOfInterval(caps.averageInterval)) {
        rates.push_back(rate);
    }
    return rates;
}

std::vector<usbsim::VideoMode> modesOf(const std::vector<CapsEntry> &caps) {
    std::vector<usbsim::VideoMode> modes;
    const auto find = [&modes](int code, std::uint32_t width, std::uint32_t height) {
        return std::find_if(modes.begin(), modes.end(), [&](const usbsim::VideoMode &mode) {
            return mode.formatCode == code && mode.width == width && mode.height == height;
        });
    };
    const auto hasYuy2 = [&caps](const CapsEntry &rgb) {
        return std::any_of(caps.begin(), caps.end(), [&](const CapsEntry &other) {
            return other.subtype == Subtype::Yuy2 && widthOf(other) == widthOf(rgb) &&
                   heightOf(other) == heightOf(rgb);
        });
    };
    for (const CapsEntry &entry : caps) {
        const int code = codeOf(entry.subtype);
        if (code == 0 || entry.width <= 0 || entry.height == 0) continue;
        // hasYuy2() searches the whole list, so the result does not depend on whether the YUY2
        // entry comes before or after the RGB24 one. Keeping both would merge in rates of an entry
        // that chooseFormat() passes over.
        if (entry.subtype == Subtype::Rgb24 && hasYuy2(entry)) continue;
        auto mode = find(code, widthOf(entry), heightOf(entry));
        if (mode == modes.end()) {
            usbsim::VideoMode added;
            added.formatCode = code;
            added.width = widthOf(entry);
            added.height = heightOf(entry);
            // The mode must hold just the rates of the caps entries, not whatever a new VideoMode
            // starts with.
            added.frameRates.clear();
            modes.push_back(added);
            // push_back() may move the elements and invalidate the iterator from find(), so it is
            // taken anew.
            mode = modes.end() - 1;
        }
        for (std::uint32_t rate : ratesOf(entry))
            if (std::find(mode->frameRates.begin(), mode->frameRates.end(), rate) ==
                mode->frameRates.end())
                mode->frameRates.push_back(rate);
    }
    for (usbsim::VideoMode &mode : modes) {
        // Sorting comes before the cut to kMaxRates, so that the lowest rates are the ones lost.
        std::sort(mode.frameRates.begin(), mode.frameRates.end(), std::greater<>());
        if (mode.frameRates.size() > kMaxRates) mode.frameRates.resize(kMaxRates);
    }
    std::stable_sort(modes.begin(), modes.end(),
                     [](const usbsim::VideoMode &a, const usbsim::VideoMode &b) {
                         if (a.formatCode != b.formatCode) return a.formatCode < b.formatCode;
                         // The area is computed in 64 bits so that large sizes cannot overflow and
                         // upset the order.
                         const std::uint64_t areaA = std::uint64_t{a.width} * a.height;
                         const std::uint64_t areaB = std::uint64_t{b.width} * b.height;
                         if (areaA != areaB) return areaA > areaB;
                         return a.width > b.width;
                     });
    return modes;
}

std::optional<CapsEntry> chooseFormat(const std::vector<CapsEntry> &caps,
                                      const StreamMode &requested) {
    // Yields the first match in the pin's order when several entries share a subtype and size. The
    // height is compared without its sign, so bottom-up and top-down entries both match.
    const auto entryOf = [&](Subtype subtype) -> std::optional<CapsEntry> {
        for (const CapsEntry &entry : caps)
            if (entry.subtype == subtype && widthOf(entry) == requested.width &&
                heightOf(entry) == requested.height)
                return entry;
        return std::nullopt;
    };
    if (requested.format == USB_VIDEO_FORMAT_MJPEG) return entryOf(Subtype::Mjpeg);
    if (requested.format != USB_VIDEO_FORMAT_YUY2) return std::nullopt;
    if (auto yuy2 = entryOf(Subtype::Yuy2)) return yuy2;
    return entryOf(Subtype::Rgb24);
}

std::uint32_t nearestRate(const std::vector<std::uint32_t> &rates, std::uint32_t requested) {
    if (rates.empty()) return requested;
    const auto distance = [requested](std::uint32_t rate) {
        return rate > requested ? rate - requested : requested - rate;
    };
    std::uint32_t best = rates.front();
    // With 25 and 15 offered and 20 requested, both are 5 away and 25 wins.
    for (std::uint32_t rate : rates)
        if (distance(rate) < distance(best) || (distance(rate) == distance(best) && rate > best))
            best = rate;
    return best;
}

std::int64_t intervalFor(const CapsEntry &caps, std::uint32_t rate) {
    if (rate == 0 || caps.minInterval <= 0 || caps.maxInterval < caps.minInterval) return 0;
    // Rate 30 gives 333333, which a range starting at 333333 still holds; rate 60 gives 166666,
    // which lies below it and returns 0.
    const std::int64_t interval = kSecond / rate;
    if (interval < caps.minInterval || interval > caps.maxInterval) return 0;
    return interval;
}

bool sameFormat(const CapsEntry &set, const CapsEntry &reported) {
    return set.subtype == reported.subtype && set.width == reported.width &&
           std::abs(set.height) == std::abs(reported.height);
}

}  // namespace usbcam::dshow
