// frame_source.cpp - test scene or still picture, plus noise; frames used again.
#include "sources/virtual/frame_source.h"

#include <algorithm>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/jpeg_codec.h"
#include "sources/virtual/test_scene.h"

namespace usbcam {

namespace {

// Length of the noise cycle in bytes; each row takes a window of the plane that starts at a
// random place in it.
constexpr std::size_t kNoiseCycle = 1u << 16;
// Released frames and control blocks kept for reuse: a channel has two in turn, a capture
// may hold one more.
constexpr std::size_t kKeptFrames = 4;

// out[i] = in[i] + noise[i], clamped to 0..255, for i in [0, n). in may equal out.
void addNoise(const std::uint8_t *in, const std::int8_t *noise, std::uint8_t *out, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i offsets = _mm_loadu_si128(reinterpret_cast<const __m128i *>(noise + i));
        const __m128i negative = _mm_cmpgt_epi8(zero, offsets);
        const __m128i up = _mm_andnot_si128(negative, offsets);
        const __m128i down = _mm_and_si128(negative, _mm_sub_epi8(zero, offsets));
        const __m128i result = _mm_subs_epu8(_mm_adds_epu8(pixels, up), down);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), result);
    }
#endif
    for (; i < n; ++i) {
        const int value = in[i] + noise[i];
        out[i] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

}  // namespace

// Frames released by their last holder and the memory of control blocks, waiting to be used
// again. Shared by the source and every frame it handed out, so that it lives as long as the
// last of them; a frame released after its source is gone is simply freed with the pool.
struct FrameSource::Pool {
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Frame>> frames;
    std::vector<void *> blocks;
    std::size_t blockSize = 0;

    Pool() {
        frames.reserve(kKeptFrames);
        blocks.reserve(kKeptFrames);
    }
    ~Pool() {
        for (void *block : blocks) ::operator delete(block);
    }
};

namespace {

// The deleter of a handed-out frame: gives it back to the pool (or frees it when the pool is
// full). Runs on the thread that lets go of the frame last.
struct ReturnToPool {
    std::shared_ptr<FrameSource::Pool> pool;
    void operator()(Frame *frame) const {
        std::unique_ptr<Frame> owned(frame);
        std::lock_guard<std::mutex> lock(pool->mutex);
        if (pool->frames.size() < kKeptFrames) pool->frames.push_back(std::move(owned));
    }
};

// Allocates the control blocks of handed-out frames from the pool's kept memory.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    std::shared_ptr<FrameSource::Pool> pool;

    explicit PoolAllocator(std::shared_ptr<FrameSource::Pool> p) : pool(std::move(p)) {}
    template <typename U>
    PoolAllocator(const PoolAllocator<U> &other) : pool(other.pool) {}

    T *allocate(std::size_t n) {
        const std::size_t size = n * sizeof(T);
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            if (size == pool->blockSize && !pool->blocks.empty()) {
                void *block = pool->blocks.back();
                pool->blocks.pop_back();
                return static_cast<T *>(block);
            }
        }
        return static_cast<T *>(::operator new(size));
    }
    void deallocate(T *block, std::size_t n) {
        const std::size_t size = n * sizeof(T);
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            if (pool->blockSize == 0) pool->blockSize = size;
            if (size == pool->blockSize && pool->blocks.size() < kKeptFrames) {
                pool->blocks.push_back(block);
                return;
            }
        }
        ::operator delete(block);
    }
    template <typename U>
    bool operator==(const PoolAllocator<U> &other) const {
        return pool == other.pool;
    }
    template <typename U>
    bool operator!=(const PoolAllocator<U> &other) const {
        return pool != other.pool;
    }
};

}  // namespace

FrameSource::FrameSource(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
                         const std::string &picturePath, std::string label, std::string &warning)
    : width_(width),
      height_(height),
      frameRate_(frameRate == 0 ? 1 : frameRate),
      label_(std::move(label)),
      pool_(std::make_shared<Pool>()) {
    if (!picturePath.empty()) {
        const Result<Frame> picture = loadPicture(picturePath);
        if (picture.ok()) {
            picture_ = coverFrame(*picture, width_, height_);
        } else {
            warning = "picture " + picturePath + " cannot be shown (" + picture.message() +
                      "); showing the test scene";
        }
    }
    if (!picture_) {
        scene_ = Frame(width_, height_);
        drawTestSceneBackground(scene_);
    }
    // xorshift32: three bits per byte pick the offset, as light noise of -3..+3.
    static constexpr std::int8_t kOffsets[8] = {-3, -2, -1, 0, 0, 1, 2, 3};
    noise_.resize(kNoiseCycle + static_cast<std::size_t>(width_) * 3);
    for (std::int8_t &offset : noise_) offset = kOffsets[nextRandom() & 7];
}

FrameSource::~FrameSource() = default;

std::uint32_t FrameSource::nextRandom() {
    std::uint32_t state = noiseState_;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    noiseState_ = state;
    return state;
}

std::size_t FrameSource::framesKept() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->frames.size();
}

std::shared_ptr<Frame> FrameSource::takeFrame() {
    std::unique_ptr<Frame> frame;
    {
        std::lock_guard<std::mutex> lock(pool_->mutex);
        if (!pool_->frames.empty()) {
            frame = std::move(pool_->frames.back());
            pool_->frames.pop_back();
        }
    }
    if (!frame) frame = std::make_unique<Frame>(width_, height_);
    // On failure the constructor hands the frame to the deleter, which keeps it.
    return std::shared_ptr<Frame>(frame.release(), ReturnToPool{pool_},
                                  PoolAllocator<Frame>(pool_));
}

void FrameSource::noiseRows(const Frame &background, Frame &frame, long y0, long y1, std::size_t x0,
                            std::size_t x1) {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    for (long y = y0; y < y1; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * rowBytes;
        const std::int8_t *noise = noise_.data() + (nextRandom() & (kNoiseCycle - 1));
        addNoise(background.rgb.data() + offset + x0, noise, frame.rgb.data() + offset + x0,
                 x1 - x0);
    }
}

std::shared_ptr<Frame> FrameSource::render(std::uint64_t frameIndex) {
    std::shared_ptr<Frame> frame = takeFrame();
    frame->index = frameIndex;
    const Frame &background = picture_ ? *picture_ : scene_;
    noiseRows(background, *frame, 0, height_, 0, static_cast<std::size_t>(width_) * 3);
    if (!picture_) {
        const SceneOverlay drawn =
            drawTestSceneOverlay(*frame, static_cast<double>(frameIndex) / frameRate_, frameIndex,
                                 label_, std::chrono::system_clock::now(), text_);
        for (const SceneRect &rect : {drawn.box, drawn.strip}) {
            noiseRows(*frame, *frame, rect.y, rect.y + rect.h, static_cast<std::size_t>(rect.x) * 3,
                      static_cast<std::size_t>(rect.x + rect.w) * 3);
        }
    }
    return frame;
}

}  // namespace usbcam
