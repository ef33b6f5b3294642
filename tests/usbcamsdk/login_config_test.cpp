// Logins, configuration commands, the video capability answer, fault injection and the exact
// record of what each call received.
#include <cstdlib>
#include <cstring>

#include "sdk_fixture.h"
#include "support/Environment.h"

namespace sdktest {
namespace {

using usbsim::Operation;

// Calls the SDK's C interface and checks three things after a call: the returned value, the last
// error, and, through usbsim, the bytes recorded on arrival. Tests that need other cameras replace
// the simulated ones with usbsim::reset and then call USB_Init and log in again. The login tests
// cover matching and handle numbers; the configuration tests start from the fixture's login and
// cover modes, commands, record sizes and the capability answer. Further tests set a preferred
// mode through the environment, override the capability bytes, or inject faults.
class LoginTest : public SdkTest {
  protected:
    int login(USB_LOGIN_INPUT_INFO input) {
        USB_LOGIN_OUTPUT_INFO output{};
        // The SDK receives the record's size in its first use, so it is filled in even though the
        // answer itself is not looked at.
        output.dwSize = sizeof output;
        return USB_Login(&input, &output);
    }
};

TEST_F(LoginTest, FindsTheCameraByVidPidAndSerialAndGivesANewHandleEachTime) {
    // Both cameras share the vendor number, so product number and serial number have to tell them
    // apart.
    usbsim::reset({camera("CAM-A", 0x1111, 0x2222), camera("CAM-B", 0x1111, 0x3333)});
    ASSERT_NE(USB_Init(), 0);
    struct Case {
        const char *what;
        std::uint32_t vid, pid;
        const char *serial;
        int expected;  // handle, or -1 for not found
    };
    // The order of the cases matters: handles count up from 0 with each successful login, and a
    // second login to CAM-A gets 2 and not its old 0.
    const Case cases[] = {
        {"first camera", 0x1111, 0x2222, "CAM-A", 0},
        {"second camera", 0x1111, 0x3333, "CAM-B", 1},
        {"same camera again", 0x1111, 0x2222, "CAM-A", 2},
        {"wrong pid", 0x1111, 0x3333, "CAM-A", -1},
        {"wrong vid", 0x1112, 0x2222, "CAM-A", -1},
        {"serial prefix", 0x1111, 0x2222, "CAM-", -1},
        {"serial case", 0x1111, 0x2222, "cam-a", -1},
        {"empty serial", 0x1111, 0x2222, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This camera is never attached; it only supplies the values for the login record.
        usbsim::CameraSpec wanted = camera(c.serial, c.vid, c.pid);
        EXPECT_EQ(login(loginInput(wanted)), c.expected);
        // A successful login also sets the last error back to success.
        EXPECT_EQ(USB_GetLastError(),
                  c.expected < 0 ? USB_ERROR_DEVICE_NOT_FOUND : USB_ERROR_SUCCESS);
    }
}

TEST_F(LoginTest, ASerialLongerThanTheFieldMatchesByItsFirst47Characters) {
    // The camera's serial has 61 characters and the client's 60. The field holds 47 and a
    // terminator, so both are cut to the same 47 letters and match.
    const std::string longSerial(60, 'S');
    usbsim::reset({camera(longSerial + "X"), camera("SHORT")});
    ASSERT_NE(USB_Init(), 0);
    USB_LOGIN_INPUT_INFO input = loginInput(camera(longSerial));
    EXPECT_EQ(std::strlen(input.szSerialNumber), 47u);
    EXPECT_EQ(login(input), 0);

    input = loginInput(camera(longSerial.substr(0, 46)));
    EXPECT_EQ(login(input), -1) << "46 characters are a complete serial, not a prefix";

    // A field without a terminator is refused as a bad parameter, not reported as a camera that
    // was not found.
    std::memset(input.szSerialNumber, 'S', sizeof input.szSerialNumber);  // no NUL at all
    EXPECT_EQ(login(input), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
}

TEST_F(LoginTest, RecordsTheLoginRecordsByteForByteAsReceived) {
    USB_LOGIN_INPUT_INFO input = loginInput(usbsim::defaultCamera());
    // The bytes run 1, 8, 15 and so on, so reserved bytes that were dropped, cleared or shifted
    // would show in the comparison.
    for (std::size_t i = 0; i < sizeof input.byRes2; ++i)
        input.byRes2[i] = static_cast<unsigned char>(i * 7 + 1);
    std::strcpy(input.szUserName, "someone");
    USB_LOGIN_OUTPUT_INFO output;
    // Filling the whole record, padding included, gives each byte a known value for the memcmp
    // below.
    std::memset(&output, 0x5a, sizeof output);
    output.dwSize = sizeof output;
    // Forgets the calls made so far, so that the login is the only one recorded.
    usbsim::clearCalls();
    const int handle = USB_Login(&input, &output);
    ASSERT_EQ(handle, 0);
    const auto calls = usbsim::calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto &call = calls[0];
    EXPECT_EQ(call.op, Operation::Login);
    ASSERT_EQ(call.record.size(), 372u);
    EXPECT_EQ(std::memcmp(call.record.data(), &input, sizeof input), 0);
    ASSERT_EQ(call.output.size(), 356u);
    // Built anew instead of using output, which the call may have written to: the record must show
    // the bytes as they were on arrival.
    USB_LOGIN_OUTPUT_INFO received;
    std::memset(&received, 0x5a, sizeof received);
    received.dwSize = sizeof received;
    EXPECT_EQ(std::memcmp(call.output.data(), &received, sizeof received), 0);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.lastError, 0u);
    EXPECT_EQ(call.thread, std::this_thread::get_id());
}

class ConfigTest : public LoggedInSdkTest {
  protected:
    TempDir dir_;
};

TEST_F(ConfigTest, AcceptsOnlyListedVideoModes) {
    struct Case {
        int format;
        unsigned width, height, rate;
        bool accepted;
    };
    // Rates belong to a mode and not to the camera: 25 is fine for 1280x720 but refused for
    // 640x480, where 15 is accepted. Width and height swapped is a different mode.
    const Case cases[] = {
        {101, 1280, 720, 25, true},  {101, 1280, 720, 30, true},  {101, 640, 480, 15, true},
        {102, 640, 480, 30, true},   {101, 1280, 720, 24, false}, {102, 1280, 720, 25, false},
        {101, 720, 1280, 25, false}, {101, 640, 480, 25, false},  {102, 640, 480, 15, false},
        {0, 1280, 720, 25, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + "@" + std::to_string(c.rate));
        EXPECT_EQ(setMode(handle_, c.format, c.width, c.height, c.rate) != 0, c.accepted);
        EXPECT_EQ(USB_GetLastError(),
                  c.accepted ? USB_ERROR_SUCCESS : USB_ERROR_UNSUPPORTED_VIDEO_MODE);
    }
}

TEST_F(ConfigTest, StreamTypesAndCommandsAndInputSizes) {
    for (int type : {101, 102, 0, 103, -1}) {
        USB_SRC_STREAM_CFG config{};
        config.iStreamType = type;
        const bool known = type == 101 || type == 102;
        EXPECT_EQ(setConfig(handle_, USB_SET_SRC_STREAM_TYPE, &config, sizeof config) != 0, known)
            << type;
        EXPECT_EQ(USB_GetLastError(),
                  known ? USB_ERROR_SUCCESS : USB_ERROR_UNSUPPORTED_STREAM_TYPE);
    }
    USB_VIDEO_PARAM mode{};
    for (unsigned command : {0u, 3000u, 3001u, 3005u, 9999u}) {
        // The record is sound in size and place, so only the command number can be the reason for
        // the refusal.
        EXPECT_EQ(setConfig(handle_, command, &mode, sizeof mode), 0) << command;
        EXPECT_EQ(USB_GetLastError(), USB_ERROR_UNSUPPORTED_COMMAND);
    }
    USB_CONFIG_OUTPUT_INFO output{};
    // A set command is unknown to the get call. The input is null as well, yet the command is what
    // gets reported.
    EXPECT_EQ(USB_GetDeviceConfig(handle_, USB_SET_VIDEO_PARAM, nullptr, &output), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_UNSUPPORTED_COMMAND);

    // A mode the camera accepts, so that the size or the null pointer is the only thing wrong in
    // the calls that follow.
    mode.iFormatType = 101;
    mode.dwWidth = 1280;
    mode.dwHeight = 720;
    mode.dwFrameRate = 25;
    EXPECT_EQ(setConfig(handle_, USB_SET_VIDEO_PARAM, &mode, sizeof mode - 1), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setConfig(handle_, USB_SET_VIDEO_PARAM, nullptr, sizeof mode), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(USB_SetDeviceConfig(handle_, USB_SET_VIDEO_PARAM, nullptr, &output), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
    USB_EVENT_CALLBACK_PARAM callback{};
    // One byte less than the 40 byte callback record.
    EXPECT_EQ(setConfig(handle_, USB_SET_EVENTCALLBACK, &callback, 39), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
}

TEST_F(ConfigTest, RecordsConfigInputOutputAndPayloadBytes) {
    USB_EVENT_CALLBACK_PARAM param;
    // memset also clears padding, which an initializer need not do, and the record is compared
    // byte for byte later.
    std::memset(&param, 0, sizeof param);
    param.fnEventCallBack = eventCallback;
    // Just a recognisable value to find again in the recorded payload; it points at nothing.
    param.pUser = reinterpret_cast<void *>(0x1234);
    std::memset(param.byRes, 0x77, sizeof param.byRes);
    USB_CONFIG_INPUT_INFO input;
    // Input, output and reserved payload bytes get different fillings, so a record stored in the
    // wrong place could not compare equal.
    std::memset(&input, 0x11, sizeof input);
    input.lpCondBuffer = nullptr;
    input.lpInBuffer = &param;
    input.dwInBufferSize = sizeof param;
    USB_CONFIG_OUTPUT_INFO output;
    std::memset(&output, 0x22, sizeof output);
    output.lpOutBuffer = nullptr;
    // Copied before the call, so the check does not depend on what the SDK does to the caller's
    // records.
    USB_CONFIG_INPUT_INFO inputCopy = input;
    USB_CONFIG_OUTPUT_INFO outputCopy = output;
    usbsim::clearCalls();
    ASSERT_NE(USB_SetDeviceConfig(handle_, USB_SET_EVENTCALLBACK, &input, &output), 0);
    // This call fails, as its output record has no buffer, but a failed call must be recorded too.
    ASSERT_EQ(USB_GetDeviceConfig(handle_, USBCAMERA_GET_VIDEO_CAP, nullptr, &output), 0);

    const auto calls = usbsim::calls();
    ASSERT_EQ(calls.size(), 2u);
    const auto &set = calls[0];
    EXPECT_EQ(set.op, Operation::SetDeviceConfig);
    EXPECT_EQ(set.handle, handle_);
    EXPECT_EQ(set.command, static_cast<unsigned>(USB_SET_EVENTCALLBACK));
    EXPECT_FALSE(set.inputWasNull);
    // The records have fixed sizes: 80 bytes for the input, 40 for the callback payload, 72 for
    // the output.
    ASSERT_EQ(set.record.size(), 80u);
    EXPECT_EQ(std::memcmp(set.record.data(), &inputCopy, 80), 0);
    ASSERT_EQ(set.payload.size(), 40u);
    EXPECT_EQ(std::memcmp(set.payload.data(), &param, 40), 0);
    ASSERT_EQ(set.output.size(), 72u);
    EXPECT_EQ(std::memcmp(set.output.data(), &outputCopy, 72), 0);

    const auto &get = calls[1];
    EXPECT_EQ(get.op, Operation::GetDeviceConfig);
    // A null input is marked as such and leaves an empty record, so it can be told from a record
    // full of zeros.
    EXPECT_TRUE(get.inputWasNull);
    EXPECT_TRUE(get.record.empty());
    EXPECT_EQ(get.result, 0);
    EXPECT_EQ(get.lastError, static_cast<unsigned>(USB_ERROR_INVALID_PARAMETER));

    // A lying size is copied no further than the cap.
    std::vector<unsigned char> big(10000, 0x33);
    input.lpInBuffer = big.data();
    input.dwInBufferSize = static_cast<unsigned>(big.size());
    usbsim::clearCalls();
    // The result does not matter here, only how much of the 10000 bytes was recorded.
    USB_SetDeviceConfig(handle_, USB_SET_VIDEO_PARAM, &input, &output);
    EXPECT_EQ(usbsim::calls().at(0).payload.size(), 4096u);
}

// Reads the capability answer from a buffer with room for `room` records, followed by a
// guard record that must stay untouched.
struct CapAnswer {
    int ok;
    unsigned error;
    // One entry more than the room offered; the last one is the guard.
    std::vector<USB_VIDEO_CAP> records;
    bool guardIntact;
};

CapAnswer readCaps(int handle, std::size_t room) {
    std::vector<unsigned char> buffer((room + 1) * sizeof(USB_VIDEO_CAP), 0xAA);
    USB_CONFIG_OUTPUT_INFO output{};
    output.lpOutBuffer = buffer.data();
    // The SDK is told of one record less than the buffer holds, so a write past the end lands in
    // the guard and not outside the buffer.
    output.dwOutBufferSize = static_cast<unsigned>(room * sizeof(USB_VIDEO_CAP));
    CapAnswer answer;
    answer.ok = USB_GetDeviceConfig(handle, USBCAMERA_GET_VIDEO_CAP, nullptr, &output);
    // Read directly after the call, before another SDK call can change it.
    answer.error = USB_GetLastError();
    answer.records.resize(room + 1);
    std::memcpy(answer.records.data(), buffer.data(), buffer.size());
    answer.guardIntact = true;
    // With room for 3, the guard starts where a fourth record would begin; a single byte other
    // than 0xAA marks it as broken.
    for (std::size_t i = room * sizeof(USB_VIDEO_CAP); i < buffer.size(); ++i)
        answer.guardIntact = answer.guardIntact && buffer[i] == 0xAA;
    return answer;
}

TEST_F(ConfigTest, VideoCapAnswerListsTheModesAndEndsWithAZeroRecord) {
    // Four records for three modes: the fourth takes the zero record that ends the list.
    const CapAnswer answer = readCaps(handle_, 4);
    ASSERT_NE(answer.ok, 0) << answer.error;
    EXPECT_TRUE(answer.guardIntact);
    const auto modes = usbsim::defaultCamera().modes;
    ASSERT_EQ(modes.size(), 3u);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(i);
        const USB_VIDEO_CAP &cap = answer.records[i];
        EXPECT_EQ(cap.byIndex, i);
        EXPECT_EQ(cap.byFormatType, modes[i].formatCode);
        EXPECT_EQ(cap.dwWidth, modes[i].width);
        EXPECT_EQ(cap.dwHeight, modes[i].height);
        // Must stop the test on a mismatch, because the count is the limit for reading both rate
        // arrays below.
        ASSERT_EQ(cap.iFrameRateCount, static_cast<int>(modes[i].frameRates.size()));
        for (int r = 0; r < cap.iFrameRateCount; ++r)
            EXPECT_EQ(cap.dwFrameRate[r], modes[i].frameRates[r]);
        // The buffer was filled with 0xAA, so zeros here prove that the SDK writes the unused rate
        // slots as well.
        for (int r = cap.iFrameRateCount; r < 32; ++r) EXPECT_EQ(cap.dwFrameRate[r], 0u);
        for (unsigned char byte : cap.byRes2) EXPECT_EQ(byte, 0);
    }
    EXPECT_EQ(answer.records[3].iFrameRateCount, 0);
    EXPECT_EQ(answer.records[3].dwWidth, 0u);

    // Exactly enough room: no terminator is written past it.
    const CapAnswer exact = readCaps(handle_, 3);
    EXPECT_NE(exact.ok, 0);
    EXPECT_TRUE(exact.guardIntact);

    // Two records cannot hold three modes: the call fails as a whole and does not return the first
    // two.
    const CapAnswer small = readCaps(handle_, 2);
    EXPECT_EQ(small.ok, 0);
    EXPECT_EQ(small.error, static_cast<unsigned>(USB_ERROR_BUFFER_TOO_SMALL));
    EXPECT_TRUE(small.guardIntact);
    EXPECT_EQ(small.records[0].byIndex, 0xAA) << "nothing is written when it does not fit";
}

TEST_F(ConfigTest, ModesWithoutRatesAndWithManyRates) {
    usbsim::CameraSpec odd = camera("ODD");
    std::vector<std::uint32_t> many;
    // Rates 1 to 40, eight more than the 32 slots of a capability record.
    for (std::uint32_t r = 1; r <= 40; ++r) many.push_back(r);
    odd.modes = {usbsim::VideoMode{101, 320, 240, many}, usbsim::VideoMode{101, 160, 120, {}}};
    usbsim::reset({odd});
    // Replacing the cameras is followed by a new start and login, which hands out handle 0 again.
    ASSERT_NE(USB_Init(), 0);
    USB_LOGIN_INPUT_INFO input = loginInput(odd);
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    const int handle = USB_Login(&input, &output);
    ASSERT_EQ(handle, 0);
    const CapAnswer answer = readCaps(handle, 3);
    ASSERT_NE(answer.ok, 0);
    EXPECT_EQ(answer.records[0].iFrameRateCount, 32);
    // The first 32 rates are kept in their order, so the last slot holds rate 32.
    EXPECT_EQ(answer.records[0].dwFrameRate[31], 32u);
    // A mode without rates has the same count of 0 as the record that ends the list; its width
    // tells the two apart.
    EXPECT_EQ(answer.records[1].iFrameRateCount, 0);
    EXPECT_EQ(answer.records[1].dwWidth, 160u);
    EXPECT_EQ(setMode(handle, 101, 160, 120, 30), 0);
    // Rate 40 did not fit into the answer, but acceptance goes by the camera's own list.
    EXPECT_EQ(setMode(handle, 101, 320, 240, 40), 1) << "every listed rate is accepted";
}

// Sets an environment variable for the life of the object, then removes it again.
class ScopedVariable {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does.
    ScopedVariable(const char *name, const std::string &value) : name_(name) { set(value); }
    // Removes the variable even if it was set before; the earlier value is not brought back.
    ~ScopedVariable() { set(""); }
    // A copy would unset the variable when it goes, while the first object is still meant to hold
    // it.
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

  private:
    void set(const std::string &value) {
        if (value.empty()) {
            fctest::unsetEnvironment(name_);
        } else {
            fctest::setEnvironment(name_, value);
        }
    }
    const char *name_;
};

// USBCAMSDK_MODE: a camera that has the preferred mode lists it first and accepts only it, so
// that a client trying its own default first ends up at it; otherwise nothing changes.
TEST_F(ConfigTest, APreferredModeIsListedFirstAndIsTheOnlyOneAccepted) {
    struct Mode {
        int format;
        unsigned width, height;
    };
    struct Case {
        const char *preference;
        std::vector<Mode> listed;
        bool defaultAccepted;  // MJPEG 1280x720 at 25
    };
    const Mode mjpeg720{101, 1280, 720}, mjpeg480{101, 640, 480}, yuy480{102, 640, 480};
    // Without a preference the order is mjpeg720, mjpeg480, yuy480. "640X480" names no format, so
    // both modes of that size move to the front in their old order and mjpeg720 goes last.
    // "1920x1080" matches no mode of this camera and "not a mode" cannot be read, so both leave
    // list and acceptance unchanged.
    const Case cases[] = {
        {"mjpeg:640x480", {mjpeg480, mjpeg720, yuy480}, false},
        {"640X480", {mjpeg480, yuy480, mjpeg720}, false},
        {"yuy2", {yuy480, mjpeg720, mjpeg480}, false},
        {"MJPEG:1280x720", {mjpeg720, mjpeg480, yuy480}, true},
        {"1920x1080", {mjpeg720, mjpeg480, yuy480}, true},
        {"not a mode", {mjpeg720, mjpeg480, yuy480}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preference);
        // Set after the fixture's login and changed in each round, so the SDK has to look at the
        // variable at the time of the call.
        const ScopedVariable preference("USBCAMSDK_MODE", c.preference);
        const CapAnswer answer = readCaps(handle_, 4);
        ASSERT_NE(answer.ok, 0) << answer.error;
        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(answer.records[i].byIndex, i);
            EXPECT_EQ(answer.records[i].byFormatType, c.listed[i].format);
            EXPECT_EQ(answer.records[i].dwWidth, c.listed[i].width);
            EXPECT_EQ(answer.records[i].dwHeight, c.listed[i].height);
        }
        EXPECT_EQ(setMode(handle_, 101, 1280, 720, 25) != 0, c.defaultAccepted);
        const Mode &first = c.listed.front();
        EXPECT_NE(setMode(handle_, first.format, first.width, first.height, 30), 0)
            << "the first listed mode is accepted";
    }
}

TEST_F(ConfigTest, VideoCapOverrideIsCopiedUpToTheBufferSize) {
    std::vector<std::uint8_t> raw(1000);
    // Counts up and starts again after 255, so byte 500 is 244. That differs from the 0xEE (238)
    // in the buffer and would give away a copy that went one byte too far.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i);
    usbsim::overrideVideoCapBytes(raw);
    std::vector<unsigned char> buffer(600, 0xEE);
    USB_CONFIG_OUTPUT_INFO output{};
    output.lpOutBuffer = buffer.data();
    // 100 bytes less than the buffer has, which leaves a tail to check.
    output.dwOutBufferSize = 500;
    ASSERT_NE(USB_GetDeviceConfig(handle_, USBCAMERA_GET_VIDEO_CAP, nullptr, &output), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), raw.data(), 500), 0);
    EXPECT_EQ(buffer[500], 0xEE);
    // An empty override is still an override: the call succeeds with no bytes, and the buffer
    // keeps those of the call before.
    usbsim::overrideVideoCapBytes(std::vector<std::uint8_t>{});
    ASSERT_NE(USB_GetDeviceConfig(handle_, USBCAMERA_GET_VIDEO_CAP, nullptr, &output), 0);
    EXPECT_EQ(buffer[0], raw[0]) << "an empty answer writes nothing";
    // No value at all, unlike an empty one, brings the real answer back.
    usbsim::overrideVideoCapBytes(std::nullopt);
    const CapAnswer real = readCaps(handle_, 4);
    ASSERT_NE(real.ok, 0);
    EXPECT_EQ(real.records[0].dwWidth, 1280u);
}

TEST_F(ConfigTest, InjectedFaultsFailTheNextMatchingCallsInOrder) {
    // Two faults wait for the same operation, the first only for the stream type command, the
    // second for any command.
    usbsim::failNext(Operation::SetDeviceConfig, USB_ERROR_INTERNAL, USB_SET_SRC_STREAM_TYPE);
    usbsim::failNext(Operation::SetDeviceConfig, USB_ERROR_OUT_OF_MEMORY);
    usbsim::failNext(Operation::Login, USB_ERROR_DEVICE_NOT_FOUND);

    // The unfiltered fault is used by the first set call that the filtered one does not match.
    EXPECT_EQ(setMode(handle_, 101, 1280, 720, 25), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_OUT_OF_MEMORY);
    USB_SRC_STREAM_CFG stream{};
    stream.iStreamType = 101;
    EXPECT_EQ(setConfig(handle_, USB_SET_SRC_STREAM_TYPE, &stream, sizeof stream), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INTERNAL);
    // Each fault is used up by one call, so the same request now succeeds.
    EXPECT_NE(setConfig(handle_, USB_SET_SRC_STREAM_TYPE, &stream, sizeof stream), 0);

    EXPECT_EQ(loginDefault(), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_DEVICE_NOT_FOUND);
    // The fixture's login holds handle 0, and the failed login used up no number.
    EXPECT_EQ(loginDefault(), 1);

    usbsim::failNext(Operation::Init, USB_ERROR_INTERNAL);
    usbsim::failNext(Operation::StartPreview, USB_ERROR_CHANNEL_BUSY);
    usbsim::failNext(Operation::GetDeviceCountEx, USB_ERROR_INTERNAL);
    // A failed start does not end the running SDK: the old handle still works for the previews
    // below.
    EXPECT_EQ(USB_Init(), 0);
    EXPECT_EQ(startPreview(handle_), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_CHANNEL_BUSY);
    USB_DEVICE_COUNT_COND condition{1, 1};
    EXPECT_EQ(USB_GetDeviceCountEx(&condition), -1);
    // The count is right again once its fault has been used.
    EXPECT_EQ(USB_GetDeviceCountEx(&condition), 1);

    usbsim::failNext(Operation::Capture, USB_ERROR_ENCODE);
    // Drops the capture fault that was just queued; otherwise the capture at the end would fail.
    usbsim::clearFaults();
    EXPECT_EQ(startPreview(handle_), 0) << "the failed start created no channel";
    EXPECT_NE(capture(handle_, dir_.file("after-faults.jpg")), 0);
}

}  // namespace
}  // namespace sdktest
