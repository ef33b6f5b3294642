/*
 * Drives one client pass through the exports and keeps the answers in a value that tests can
 * compare as text. run() fills a FlowOutcome step by step, giving the caller's hook its turn
 * before each one. describe() renders the outcome on one line, which the stream operator reuses.
 */
#include "ClientFlow.h"

#include <cstdlib>
#include <sstream>

namespace fcrel {

int positiveSetting(const char *name, int fallback) {
    const char *setting = std::getenv(name);
    // atoi stops at the first non-digit: "20x" gives 20, while "abc" gives 0 and so the fallback.
    const int value = setting != nullptr ? std::atoi(setting) : fallback;
    return value > 0 ? value : fallback;
}

using namespace FaceCollection;

std::string FlowOutcome::describe() const {
    std::ostringstream text;
    // Tests compare this text exactly with strings such as kCleanPass, so changing a label or
    // space breaks them.
    text << "init=" << init << "/" << initCode << " list=" << (listed ? "true" : "false") << "[";
    for (size_t i = 0; i < listedSerials.size(); ++i) {
        text << (i == 0 ? "" : ",") << listedSerials[i];
    }
    text << "] start=" << start << "/" << startCode << " capture=" << capture << "/" << captureCode
         << " stop=" << stop << "/" << stopCode << " uninit=" << uninit << "/" << uninitCode;
    return text.str();
}

std::ostream &operator<<(std::ostream &out, const FlowOutcome &outcome) {
    return out << outcome.describe();
}

FlowOutcome ClientFlow::run() const {
    const auto before = [this](FlowStep step) {
        // Calling an empty std::function would throw std::bad_function_call.
        if (beforeStep) beforeStep(step);
    };
    FlowOutcome outcome;

    before(FlowStep::Init);
    struFaceCollectionMachineInfo info{};
    outcome.init = FCInitFaceCollection(info, pictureCallBack, eventCallBack, user, nullptr);
    outcome.initCode = FCGetLastError();

    before(FlowStep::List);
    std::vector<USBDeviceInfo> cameras;
    // The one step whose last-error code is not recorded.
    outcome.listed = FCGetCurrTimeDev(cameras);
    for (const USBDeviceInfo &camera : cameras) {
        outcome.listedSerials.push_back(camera.strDevSn);
    }

    before(FlowStep::Start);
    outcome.start = FCStartCollectionFaceData(serialNumber.c_str(), deviceName.c_str());
    outcome.startCode = FCGetLastError();

    before(FlowStep::Capture);
    outcome.capture = FCCapturePicture();
    outcome.captureCode = FCGetLastError();

    before(FlowStep::Stop);
    outcome.stop = FCStopCollectionFaceData();
    outcome.stopCode = FCGetLastError();

    before(FlowStep::Uninit);
    outcome.uninit = FCUninitFaceCollection();
    outcome.uninitCode = FCGetLastError();
    return outcome;
}

}  // namespace fcrel
