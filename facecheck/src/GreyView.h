// GreyView.h - a GreyImage seen through dlib's generic image interface, so that the detector
// and the landmark model read its pixels in place.
#ifndef FACECHECK_GREYVIEW_H
#define FACECHECK_GREYVIEW_H

#include <dlib/image_processing/generic_image.h>

#include "GreyImage.h"

namespace facecheck {

// Read-only: the picture must outlive the view.
class GreyView {
  public:
    explicit GreyView(const GreyImage &image) : image_(&image) {}
    const GreyImage &image() const { return *image_; }

  private:
    const GreyImage *image_;
};

// dlib finds these by argument-dependent lookup.
inline long num_rows(const GreyView &view) { return view.image().height; }
inline long num_columns(const GreyView &view) { return view.image().width; }
inline long width_step(const GreyView &view) { return view.image().width; }
inline const void *image_data(const GreyView &view) { return view.image().pixels.data(); }

}  // namespace facecheck

namespace dlib {
template <>
struct image_traits<facecheck::GreyView> {
    typedef unsigned char pixel_type;
};
}  // namespace dlib

#endif
