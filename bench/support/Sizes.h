// Sizes.h - the cases that a figure and its limit are both measured at.
#ifndef FC_BENCH_SIZES_H
#define FC_BENCH_SIZES_H

#include <cstdint>
#include <string>

namespace fcbench {

struct Size {
    std::uint32_t width;
    std::uint32_t height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

inline const Size kCaptureSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
inline const Size kFrameSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
inline const int kPurgeFiles[] = {1000, 10000};
inline const int kListCameras[] = {1, 8, 64};

}  // namespace fcbench

#endif  // FC_BENCH_SIZES_H
