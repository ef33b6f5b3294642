// ClientFlow.h - one pass of a client through the exports, in the order a client calls them:
// init, list, start, capture, stop, uninit.
//
// The reliability tests run this pass under SDK faults, disk trouble, event storms and for
// thousands of cycles, and compare what each step answered. A ClientFlow owns nothing but
// copies of its settings; the callbacks and user pointer belong to the caller. Run it on one
// thread at a time (the exports are not serialised).
#ifndef TESTS_RELIABILITY_CLIENTFLOW_H
#define TESTS_RELIABILITY_CLIENTFLOW_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FaceCollection/FaceCollection.h"

namespace fcrel {

// The positive whole number in environment variable name, or fallback when it is unset or not
// a positive number. Lets a run choose how long the bounded tests go on.
int positiveSetting(const char *name, int fallback);

// The steps of a pass, in order.
enum class FlowStep { Init, List, Start, Capture, Stop, Uninit };

// What every step of one pass returned, with the last-error code read right after it.
struct FlowOutcome {
    int init = 0;
    unsigned int initCode = 0;
    bool listed = false;
    std::vector<std::string> listedSerials;
    int start = 0;
    unsigned int startCode = 0;
    int capture = 0;
    unsigned int captureCode = 0;
    int stop = 0;
    unsigned int stopCode = 0;
    int uninit = 0;
    unsigned int uninitCode = 0;

    // One line, "init=0/0 list=true[SN-0001] start=0/0 capture=0/0 stop=0/0 uninit=0/0", so
    // that a table of expected passes reads like the passes themselves.
    std::string describe() const;
};

std::ostream &operator<<(std::ostream &out, const FlowOutcome &outcome);

// The pass of a client that finds its camera and takes one picture.
inline const char *const kCleanPass =
    "init=0/0 list=true[SN-0001] start=0/0 capture=0/0 stop=0/0 uninit=0/0";

struct ClientFlow {
    FaceCollection::FCPictureCallBack pictureCallBack = nullptr;
    FaceCollection::FCEventCallBack eventCallBack = nullptr;
    void *user = nullptr;
    std::string serialNumber = "SN-0001";  // the camera that the pass collects from
    std::string deviceName = "HD Camera";
    // Called before each step, for instance to arm a fault for that step; may be empty.
    std::function<void(FlowStep)> beforeStep;

    // Runs every step, whatever the earlier ones answered, as a client that keeps going
    // would. Calling thread only.
    FlowOutcome run() const;
};

}  // namespace fcrel

#endif  // TESTS_RELIABILITY_CLIENTFLOW_H
