// api_calls.cpp - recording, fault injection and logging of C calls.
#include "api/api_calls.h"

#include <algorithm>

#include "sdk/error_text.h"
#include "sdk/sdk.h"
#include "sim/simulator.h"

namespace usbcam {

namespace {

// Copies the bytes, so a recorded call does not depend on the caller's buffer after the call
// returns. data must be readable for size bytes.
std::vector<std::uint8_t> bytesOf(const void *data, std::size_t size) {
    const auto *begin = static_cast<const std::uint8_t *>(data);
    return std::vector<std::uint8_t>(begin, begin + size);
}

// Runs what only records or logs a call: out of memory there loses the record, never the
// call, and nothing escapes through the C interface.
template <typename Work>
void bestEffort(Work work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

}  // namespace

// The recorder's state is read once here, so switching recording on or off during a call does not
// change whether that call is kept.
ApiCall::ApiCall(usbsim::Operation op, long failureValue)
    : failureValue_(failureValue), recording_(Simulator::instance().recorder().enabled()) {
    call_.op = op;
    if (recording_) call_.thread = std::this_thread::get_id();
}

ApiCall &ApiCall::handle(int handle) {
    call_.handle = handle;
    return *this;
}

ApiCall &ApiCall::command(unsigned int command) {
    call_.command = command;
    return *this;
}

ApiCall &ApiCall::intArgument(int value) {
    call_.intArgument = value;
    return *this;
}

// Copied even when recording is off, because finish() also puts it in the log line.
ApiCall &ApiCall::text(const char *text) {
    if (text != nullptr) bestEffort([&] { call_.text = text; });
    return *this;
}

ApiCall &ApiCall::record(const void *bytes, std::size_t size) {
    if (bytes == nullptr || size == 0) return *this;
    // Set even when recording is off: finish() uses it to decide whether a handle of -1 is worth
    // logging.
    hasRecord_ = true;
    if (recording_) bestEffort([&] { call_.record = bytesOf(bytes, size); });
    return *this;
}

ApiCall &ApiCall::output(const void *bytes, std::size_t size) {
    if (recording_ && bytes != nullptr) bestEffort([&] { call_.output = bytesOf(bytes, size); });
    return *this;
}

ApiCall &ApiCall::configInput(const USB_CONFIG_INPUT_INFO *input) {
    call_.inputWasNull = input == nullptr;
    if (input == nullptr) return *this;
    record(input, sizeof *input);
    if (recording_ && input->lpInBuffer != nullptr)
        bestEffort([&] {
            // The caller states the size, so the copy is capped at kMaxPayload; a shorter buffer
            // is copied whole.
            call_.payload = bytesOf(input->lpInBuffer,
                                    std::min<std::size_t>(input->dwInBufferSize, kMaxPayload));
        });
    return *this;
}

// Matches on the operation and command held so far, so command() has to come before this.
std::optional<unsigned int> ApiCall::injectedFault() {
    return Simulator::instance().faults().take(call_.op, call_.command);
}

// On failure failureValue_ replaces the missing value: a USB_Login with a record that fails with
// code 4 returns -1 and logs "USB_Login handle=-1 -> -1 error 4: ...".
long ApiCall::finish(const Result<long> &outcome) {
    const long result = outcome.ok() ? outcome.value() : failureValue_;
    // Set outside bestEffort, so a failure while logging cannot lose the error code or the result.
    setLastError(outcome.code());
    call_.result = result;
    call_.lastError = outcome.code();

    bestEffort([&] {
        std::string line = usbsim::operationName(call_.op);
        if (call_.handle != -1 || hasRecord_) line += " handle=" + std::to_string(call_.handle);
        if (call_.command != 0) line += " command=" + std::to_string(call_.command);
        if (!call_.text.empty()) line += " directory=" + call_.text;
        line += " -> " + std::to_string(result);
        if (!outcome.ok()) {
            line += " error " + std::to_string(outcome.code()) + ": " + errorText(outcome.code());
            if (!outcome.message().empty()) line += " (" + outcome.message() + ")";
        }
        Sdk::instance().log().write(outcome.ok() ? kLogInfo : kLogError, line);
        // Comes last because it moves call_ away, after the line has read its handle, command and
        // text.
        if (recording_) Simulator::instance().recorder().append(std::move(call_));
    });
    return result;
}

}  // namespace usbcam
