// device_list_limit.cpp - the limit of the device list: the two SDK calls it makes
// (USB_GetDeviceCountEx, USB_EnumDevices) and the same log records ("USB::USB_EnumDevice",
// then "struUSBDeviceInfo.strDevSn[<serial>]" per logged-in camera) written straight to a bare
// log4cxx file appender with the layout of the component's log file.
#include <benchmark/benchmark.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <usbcamsdk/USBCamSDK.h>

#include <cstring>
#include <vector>

#include "BenchEnvironment.h"
#include "ComponentSession.h"
#include "Sizes.h"

namespace {

// The logger is set up on the first call and kept in a static. Each registered camera count calls
// this again, and a second addAppender on the same named logger would write every record twice.
log4cxx::LoggerPtr limitLogger() {
    static const log4cxx::LoggerPtr logger = [] {
        log4cxx::LoggerPtr made = log4cxx::Logger::getLogger("FaceCollectionBenchLimit");
        auto layout = std::make_shared<log4cxx::PatternLayout>(
            LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%t] %F:%L - %m%n"));
        const std::string file = fcbench::environment().outDir() + "/limit.log";
        made->addAppender(std::make_shared<log4cxx::FileAppender>(layout, file, true));
        // Keeps the records from also reaching the root logger's appenders, which would add their
        // cost to the limit.
        made->setAdditivity(false);
        made->setLevel(log4cxx::Level::getInfo());
        return made;
    }();
    return logger;
}

// Session, logger and buffer are made before the loop, so an iteration costs just the two SDK
// calls and the log records. The session has to live until the loop ends, as it holds the cameras'
// logged-in state.
void limitDeviceList(benchmark::State &state, int cameras) {
    std::vector<usbsim::CameraSpec> specs;
    for (int i = 0; i < cameras; ++i) specs.push_back(fcbench::benchCamera(i));
    fcbench::ComponentSession session(specs, false);  // the same SDK state: cameras logged in
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    const log4cxx::LoggerPtr logger = limitLogger();
    // Room for 64 devices, reused by every iteration; the entries of kListCameras have to stay
    // within it.
    std::vector<USB_DEVICE_INFO> buffer(64);
    for (auto _ : state) {
        USB_DEVICE_COUNT_COND condition;
        condition.byVideoOnly = 1;
        condition.byAttachedOnly = 1;
        const int count = USB_GetDeviceCountEx(&condition);
        if (USB_EnumDevices(count, buffer.data()) == 0) {
            state.SkipWithError("USB_EnumDevices failed");
            break;
        }
        // forcedLog writes without a level check. An iteration logs this record once and then one
        // per device, so 4 cameras give 5 records.
        logger->forcedLog(log4cxx::Level::getInfo(), std::string("USB::USB_EnumDevice"),
                          LOG4CXX_LOCATION);
        for (int i = 0; i < count; ++i) {
            const USB_DEVICE_INFO &device = buffer[static_cast<std::size_t>(i)];
            // strnlen stops at the field's size, so a serial number that fills the array without a
            // terminator is still read within bounds.
            const std::string serial(device.szSerialNumber,
                                     strnlen(device.szSerialNumber, sizeof device.szSerialNumber));
            logger->forcedLog(log4cxx::Level::getInfo(),
                              "struUSBDeviceInfo.strDevSn[" + serial + "]", LOG4CXX_LOCATION);
        }
    }
}

const bool gRegistered = [] {
    for (int cameras : fcbench::kListCameras)
        benchmark::RegisterBenchmark(
            ("limit/device list " + std::to_string(cameras) + " cameras").c_str(), limitDeviceList,
            cameras)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
