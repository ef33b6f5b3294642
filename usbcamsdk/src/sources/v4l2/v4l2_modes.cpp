// v4l2_modes.cpp - format, size and interval enumeration.
#include "sources/v4l2/v4l2_modes.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace {

constexpr std::size_t kMaxRates = 32;
constexpr std::size_t kMaxEnumerated = 256;  // guards against a driver that never ends a list

// Sizes tried within a stepwise or continuous size range.
constexpr std::uint32_t kCommonSizes[][2] = {
    {3840, 2160}, {2592, 1944}, {1920, 1080}, {1600, 1200}, {1280, 960}, {1280, 720}, {1024, 768},
    {800, 600},   {640, 480},   {640, 360},   {352, 288},   {320, 240},  {176, 144},  {160, 120}};
// Rates tried within a stepwise or continuous interval range.
constexpr std::uint32_t kCommonRates[] = {120, 90, 60, 50, 30, 25, 24, 20, 15, 10, 7, 5, 1};

int formatCodeOf(std::uint32_t pixelFormat) {
    if (pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG)
        return USB_VIDEO_FORMAT_MJPEG;
    if (pixelFormat == V4L2_PIX_FMT_YUYV) return USB_VIDEO_FORMAT_YUY2;
    return 0;
}

std::uint32_t fpsOf(const v4l2_fract &interval) {
    if (interval.numerator == 0 || interval.denominator == 0) return 0;
    return static_cast<std::uint32_t>(
        std::lround(static_cast<double>(interval.denominator) / interval.numerator));
}

// True when a stepwise interval range can be set to exactly 1/rate: min + k x step for a whole
// k, within max. A continuous range takes any interval within it.
bool settableRate(const v4l2_frmivalenum &interval, std::uint32_t rate) {
    const v4l2_fract &min = interval.stepwise.min;
    const v4l2_fract &max = interval.stepwise.max;
    const v4l2_fract &step = interval.stepwise.step;
    if (min.denominator == 0 || max.denominator == 0 || rate == 0) return false;
    // 1/rate within [min, max]: min.n/min.d <= 1/rate <= max.n/max.d.
    const std::uint64_t r = rate;
    if (r * min.numerator > min.denominator || r * max.numerator < max.denominator) return false;
    if (interval.type == V4L2_FRMIVAL_TYPE_CONTINUOUS) return true;
    if (step.numerator == 0 || step.denominator == 0) return false;
    // (1/rate - min) / step = (min.d - rate x min.n) x step.d / (rate x min.d x step.n).
    const std::uint64_t numerator =
        (static_cast<std::uint64_t>(min.denominator) - r * min.numerator) * step.denominator;
    const std::uint64_t denominator = r * min.denominator * step.numerator;
    return denominator != 0 && numerator % denominator == 0;
}

// True unless TRY_FMT answers this format with another size: the size can be set as it is.
bool acceptedAsIs(DeviceIo &io, int fd, std::uint32_t pixelFormat, std::uint32_t width,
                  std::uint32_t height) {
    v4l2_format format;
    std::memset(&format, 0, sizeof format);
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (io.ioctl(fd, VIDIOC_TRY_FMT, &format) != 0) return true;  // no answer: S_FMT decides
    return format.fmt.pix.pixelformat == pixelFormat && format.fmt.pix.width == width &&
           format.fmt.pix.height == height;
}

std::vector<std::uint32_t> ratesOf(DeviceIo &io, int fd, std::uint32_t pixelFormat,
                                   std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> rates;
    for (std::uint32_t index = 0; index < kMaxEnumerated; ++index) {
        v4l2_frmivalenum interval;
        std::memset(&interval, 0, sizeof interval);
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = width;
        interval.height = height;
        if (io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            rates.push_back(fpsOf(interval.discrete));
            continue;
        }
        // Stepwise or continuous: the fastest rate and the common rates that the range can be
        // set to exactly (on a 1/30 s step, 25, 24 and 20 cannot be).
        if (settableRate(interval, fpsOf(interval.stepwise.min)))
            rates.push_back(fpsOf(interval.stepwise.min));
        for (std::uint32_t rate : kCommonRates)
            if (settableRate(interval, rate)) rates.push_back(rate);
        break;
    }
    rates.erase(std::remove(rates.begin(), rates.end(), 0u), rates.end());
    if (rates.empty()) {
        // A driver that lists no intervals: the rate it runs at now, else a common one. A mode
        // must list a rate, as a rate count of 0 ends the list for the SDK's callers.
        v4l2_streamparm parameters;
        std::memset(&parameters, 0, sizeof parameters);
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const std::uint32_t current = io.ioctl(fd, VIDIOC_G_PARM, &parameters) == 0
                                          ? fpsOf(parameters.parm.capture.timeperframe)
                                          : 0;
        rates.push_back(current > 0 ? current : 30);
    }
    std::sort(rates.begin(), rates.end(), std::greater<>());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    if (rates.size() > kMaxRates) rates.resize(kMaxRates);
    return rates;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> sizesOf(DeviceIo &io, int fd,
                                                             std::uint32_t pixelFormat) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (std::uint32_t index = 0; index < kMaxEnumerated; ++index) {
        v4l2_frmsizeenum size;
        std::memset(&size, 0, sizeof size);
        size.index = index;
        size.pixel_format = pixelFormat;
        if (io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(size.discrete.width, size.discrete.height);
            continue;
        }
        const v4l2_frmsize_stepwise &range = size.stepwise;
        const std::uint32_t stepW = range.step_width > 0 ? range.step_width : 1;
        const std::uint32_t stepH = range.step_height > 0 ? range.step_height : 1;
        // Only sizes that the driver takes as they are: the first listed mode must stream.
        if (acceptedAsIs(io, fd, pixelFormat, range.max_width, range.max_height))
            sizes.emplace_back(range.max_width, range.max_height);
        for (const auto &common : kCommonSizes) {
            const std::uint32_t w = common[0];
            const std::uint32_t h = common[1];
            if (w < range.min_width || w > range.max_width || h < range.min_height ||
                h > range.max_height)
                continue;
            if ((w - range.min_width) % stepW != 0 || (h - range.min_height) % stepH != 0) continue;
            if (!acceptedAsIs(io, fd, pixelFormat, w, h)) continue;
            sizes.emplace_back(w, h);
        }
        break;
    }
    if (sizes.empty()) {
        // A driver that lists no sizes: the size it is set to now, when in this format.
        v4l2_format format;
        std::memset(&format, 0, sizeof format);
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_G_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixelFormat)
            sizes.emplace_back(format.fmt.pix.width, format.fmt.pix.height);
    }
    return sizes;
}

}  // namespace

std::vector<std::uint32_t> pixelFormats(DeviceIo &io, int fd) {
    std::vector<std::uint32_t> formats;
    for (std::uint32_t index = 0; index < kMaxEnumerated; ++index) {
        v4l2_fmtdesc description;
        std::memset(&description, 0, sizeof description);
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_ENUM_FMT, &description) != 0) break;
        formats.push_back(description.pixelformat);
    }
    return formats;
}

bool isGreyscaleFormat(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
        case V4L2_PIX_FMT_GREY:
        case V4L2_PIX_FMT_Y4:
        case V4L2_PIX_FMT_Y6:
        case V4L2_PIX_FMT_Y10:
        case V4L2_PIX_FMT_Y12:
        case V4L2_PIX_FMT_Y14:
        case V4L2_PIX_FMT_Y16:
        case V4L2_PIX_FMT_Y10BPACK:
        case V4L2_PIX_FMT_Y8I:
        case V4L2_PIX_FMT_Y12I:
        case V4L2_PIX_FMT_Z16:
            return true;
        default:
            return false;
    }
}

std::vector<V4l2Mode> enumerateModes(DeviceIo &io, int fd) {
    std::vector<V4l2Mode> modes;
    for (std::uint32_t pixelFormat : pixelFormats(io, fd)) {
        const int code = formatCodeOf(pixelFormat);
        if (code == 0) continue;
        for (const auto &[width, height] : sizesOf(io, fd, pixelFormat)) {
            bool seen = false;
            for (const V4l2Mode &known : modes)
                seen = seen || (known.mode.formatCode == code && known.mode.width == width &&
                                known.mode.height == height);
            if (seen || width == 0 || height == 0) continue;
            V4l2Mode mode;
            mode.pixelFormat = pixelFormat;
            mode.mode.formatCode = code;
            mode.mode.width = width;
            mode.mode.height = height;
            mode.mode.frameRates = ratesOf(io, fd, pixelFormat, width, height);
            modes.push_back(std::move(mode));
        }
    }
    // Best first: MJPEG (101) before YUY2 (102), then by area, then by width.
    std::stable_sort(modes.begin(), modes.end(), [](const V4l2Mode &a, const V4l2Mode &b) {
        if (a.mode.formatCode != b.mode.formatCode) return a.mode.formatCode < b.mode.formatCode;
        const std::uint64_t areaA = static_cast<std::uint64_t>(a.mode.width) * a.mode.height;
        const std::uint64_t areaB = static_cast<std::uint64_t>(b.mode.width) * b.mode.height;
        if (areaA != areaB) return areaA > areaB;
        return a.mode.width > b.mode.width;
    });
    return modes;
}

std::uint32_t nearestRate(const std::vector<std::uint32_t> &rates, std::uint32_t requested) {
    if (rates.empty()) return requested;
    std::uint32_t best = rates.front();
    for (std::uint32_t rate : rates) {
        const auto distance = [&](std::uint32_t r) {
            return r > requested ? r - requested : requested - r;
        };
        if (distance(rate) < distance(best) || (distance(rate) == distance(best) && rate > best))
            best = rate;
    }
    return best;
}

unsigned int errorFromErrno(int error, unsigned int fallback) {
    switch (error) {
        case EBUSY:
            return USB_ERROR_DEVICE_BUSY;
        case EACCES:
        case EPERM:
            return USB_ERROR_PERMISSION_DENIED;
        case ENOSPC:
            return USB_ERROR_NO_BANDWIDTH;
        case ENODEV:
        case ENOENT:
        case ENXIO:
        case EIO:
            return USB_ERROR_DEVICE_UNPLUGGED;
        case ENOMEM:
            return USB_ERROR_OUT_OF_MEMORY;
        default:
            return fallback;
    }
}

}  // namespace usbcam
