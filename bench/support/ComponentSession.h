// ComponentSession.h - the component started over virtual cameras for a benchmark.
#ifndef FC_BENCH_COMPONENTSESSION_H
#define FC_BENCH_COMPONENTSESSION_H

#include <usbcamsdk/SimControl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fcbench {

// A virtual camera "BENCH-<n>" with the one MJPEG mode width x height at 25 frames/s.
usbsim::CameraSpec benchCamera(int n, std::uint32_t width = 640, std::uint32_t height = 480);

// Attaches the cameras and initialises the component (without callbacks or window); with
// collect, starts the collection of the first camera. Shuts the component down and detaches
// the cameras when destroyed. ok() tells whether everything started.
class ComponentSession {
  public:
    ComponentSession(const std::vector<usbsim::CameraSpec> &cameras, bool collect);
    ~ComponentSession();
    ComponentSession(const ComponentSession &) = delete;
    ComponentSession &operator=(const ComponentSession &) = delete;

    bool ok() const { return m_ok; }
    const std::string &error() const { return m_error; }

  private:
    bool m_ok = false;
    std::string m_error;
};

}  // namespace fcbench

#endif  // FC_BENCH_COMPONENTSESSION_H
