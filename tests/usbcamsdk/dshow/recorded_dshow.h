// recorded_dshow.h - a DshowSystem that answers from recorded devices, for the back end's
// unit tests.
#ifndef FC_TESTS_RECORDED_DSHOW_H
#define FC_TESTS_RECORDED_DSHOW_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/dshow/dshow_api.h"

namespace recorded {

using namespace usbcam::dshow;

// One device as DirectShow answered for it.
struct Device {
    DeviceEntry entry;
    std::vector<CapsEntry> caps;
    Hresult bind = kOk;
    Hresult setFormat = kOk;
    Hresult run = kOk;
    std::optional<CapsEntry> reportedFormat;  // GetFormat after SetFormat; default: what was set
    std::vector<GraphEvent> events;           // handed out once the graph runs
};

// What the back end did, for the tests to look at.
struct Calls {
    int binds = 0;
    int lists = 0;
    std::vector<std::pair<int, std::int64_t>> formatsSet;  // caps index, interval
    int runs = 0;
    int stops = 0;
    SampleSink sink;  // of the running graph
};

class System : public DshowSystem {
  public:
    std::vector<Device> devices;
    Hresult list = kOk;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    Hresult listDevices(std::vector<DeviceEntry> &out) override;
    Hresult bind(const std::string &monikerName, std::unique_ptr<CaptureDevice> &device) override;
};

// A caps entry of a VIDEOINFOHEADER media type.
CapsEntry caps(int index, Subtype subtype, int width, int height, int fps = 30);

}  // namespace recorded

#endif
