// simulator.cpp - the simulator's one instance.
#include "sim/simulator.h"

namespace usbcam {

Simulator &Simulator::instance() {
    // Never destroyed: SDK threads and late client calls may use it during static destruction.
    static Simulator *const simulator = new Simulator();
    return *simulator;
}

void Simulator::clear() {
    faults_.clear();
    recorder_.clear();
    answers_.clear();
}

}  // namespace usbcam
