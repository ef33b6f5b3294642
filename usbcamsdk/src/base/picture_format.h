// picture_format.h - which still pictures a virtual camera can show, told from a file's first
// bytes, so that a devices file or a plugged camera naming another file is refused at once.
#ifndef USBCAMSDK_PICTURE_FORMAT_H
#define USBCAMSDK_PICTURE_FORMAT_H

#include <string>

#include "base/status.h"

namespace usbcam {

enum class PictureFormat { Jpeg, Png, Bmp, Pnm, Unknown };

// The format whose signature bytes begins with.
PictureFormat pictureFormatOf(const std::string &bytes);

// Whether this build decodes PNG pictures (the Windows build does not: its build says so with
// USBCAMSDK_READS_PNG=0).
bool readsPng();

// Success when bytes can be shown as a still picture by this build (as far as their signature
// tells); else the failure says why: "not a JPEG, PNG, BMP or PPM picture", or that this build
// reads no PNG.
Status checkPictureFormat(const std::string &bytes);

// The same for the file at path, which is read without blocking and within the size cap of
// input files; a file that cannot be read gives the reason ("cannot read: ...").
Status checkPictureFile(const std::string &path);

}  // namespace usbcam

#endif
