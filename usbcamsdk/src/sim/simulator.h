// simulator.h - what the simulator adds around the SDK: armed failures, the record of calls and
// canned answers.
#ifndef USBCAMSDK_SIM_SIMULATOR_H
#define USBCAMSDK_SIM_SIMULATOR_H

#include "sim/call_recorder.h"
#include "sim/canned_answers.h"
#include "sim/fault_injector.h"

namespace usbcam {

// The simulator's state, used by the C entry points (api/) and set through the usbsim::
// controls (SimControl.h). One instance per process, never destroyed, like the SDK it wraps:
// a client's call may still be recorded while static objects are destroyed. The SDK itself
// knows nothing of it. Each part has its own leaf lock; any thread.
class Simulator {
  public:
    static Simulator &instance();

    FaultInjector &faults() { return faults_; }
    CallRecorder &recorder() { return recorder_; }
    CannedAnswers &answers() { return answers_; }

    // Drops the armed failures, the recorded calls and the canned answers (a record that is on
    // stays on).
    void clear();

  private:
    Simulator() = default;

    FaultInjector faults_;
    CallRecorder recorder_;
    CannedAnswers answers_;
};

}  // namespace usbcam

#endif
