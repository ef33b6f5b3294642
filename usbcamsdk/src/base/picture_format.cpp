// picture_format.cpp - telling still picture formats by their signatures.
#include "base/picture_format.h"

#include "base/whole_file.h"

namespace usbcam {

PictureFormat pictureFormatOf(const std::string &bytes) {
    // The length check makes short or empty input match nothing, so it ends as Unknown.
    auto startsWith = [&bytes](const char *signature, std::size_t length) {
        return bytes.size() >= length && bytes.compare(0, length, signature, length) == 0;
    };
    if (startsWith("\xff\xd8\xff", 3)) return PictureFormat::Jpeg;
    if (startsWith("\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
    // Two bytes are a weak test: any content that begins with BM is taken for a BMP here, and only
    // decoding can tell otherwise.
    if (startsWith("BM", 2)) return PictureFormat::Bmp;
    // Binary PPM and PGM, the kinds that the SDK's PNM reader takes.
    if (startsWith("P6", 2) || startsWith("P5", 2)) return PictureFormat::Pnm;
    return PictureFormat::Unknown;
}

// Fixed when the library is built, through the USBCAMSDK_READS_PNG macro.
bool readsPng() { return USBCAMSDK_READS_PNG != 0; }

Status checkPictureFormat(const std::string &bytes) {
    switch (pictureFormatOf(bytes)) {
        case PictureFormat::Unknown:
            return Status::failure(USB_ERROR_INVALID_PARAMETER,
                                   "not a JPEG, PNG, BMP or PPM picture");
        case PictureFormat::Png:
            if (!readsPng())
                return Status::failure(
                    USB_ERROR_INVALID_PARAMETER,
                    "PNG pictures are not read on Windows; use a JPEG, BMP or PPM");
            return Status::success();
        default:
            return Status::success();
    }
}

// Reads the file as loadPicture does and reports the same errors, but decodes nothing: a picture
// with a valid signature and damaged data passes here.
Status checkPictureFile(const std::string &path) {
    const Result<std::string> bytes = readWholeFile(path);
    if (!bytes.ok()) return bytes.status().within("cannot read");
    return checkPictureFormat(*bytes);
}

}  // namespace usbcam
