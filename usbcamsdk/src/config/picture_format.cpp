// picture_format.cpp - telling still picture formats by their signatures.
#include "config/picture_format.h"

#include <cerrno>
#include <cstring>

#include "config/devices_file.h"

namespace usbcam {

// Looks at the leading bytes alone, so a file cut short after its signature still gets its format,
// while empty input matches nothing and is Unknown.
PictureFormat pictureFormatOf(const std::string &bytes) {
    auto startsWith = [&bytes](const char *signature, std::size_t length) {
        return bytes.size() >= length && bytes.compare(0, length, signature, length) == 0;
    };
    if (startsWith("\xff\xd8\xff", 3)) return PictureFormat::Jpeg;
    if (startsWith("\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
    if (startsWith("BM", 2)) return PictureFormat::Bmp;
    // Binary PPM and PGM, the kinds that the SDK's PNM reader takes.
    if (startsWith("P6", 2) || startsWith("P5", 2)) return PictureFormat::Pnm;
    return PictureFormat::Unknown;
}

bool readsPng() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

// An empty result means no problem was found. The platform matters only for PNG, which is
// recognised everywhere but refused where readsPng() is false.
std::string pictureFormatProblem(const std::string &bytes) {
    switch (pictureFormatOf(bytes)) {
        case PictureFormat::Unknown:
            return "not a JPEG, PNG, BMP or PPM picture";
        case PictureFormat::Png:
            if (!readsPng()) return "PNG pictures are not read on Windows; use a JPEG, BMP or PPM";
            return "";
        default:
            return "";
    }
}

std::string pictureFileProblem(const std::string &path) {
    std::string bytes;
    // Cleared first so that a value left by some earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    if (!readWholeFile(path, bytes)) {
        // EIO stands in when the read failed without setting errno, since strerror(0) would
        // describe no error at all.
        return std::string("cannot read: ") + std::strerror(errno != 0 ? errno : EIO);
    }
    return pictureFormatProblem(bytes);
}

}  // namespace usbcam
