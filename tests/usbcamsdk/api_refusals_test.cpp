// Refusals that every entry point shares: not initialised, bad handles, bad record sizes.
#include <cstring>
#include <functional>

#include "sdk_fixture.h"

namespace sdktest {
namespace {

using usbsim::Operation;

// One entry point called with well-formed records and the given handle.
struct EntryPoint {
    // Shown by SCOPED_TRACE, so a failure inside the shared loops tells which call it came from.
    const char *name;
    Operation op;
    // False for entries whose lambda ignores its argument; the handle test skips those, since no
    // handle could make them fail.
    bool takesHandle;
    // What the call returns when refused. It differs per function: Login gives -1 because 0 is a
    // valid handle (the first login below returns 0), while Logout gives 0 because success is
    // nonzero.
    long failureValue;
    std::function<long(int handle)> call;
};

// Each lambda builds its own records afresh, so no call sees what an earlier one wrote, and the
// SDK's state or the handle is the only thing left to refuse. A new entry point added here is
// covered by both loops below.
std::vector<EntryPoint> entryPoints() {
    return {
        {"SetLogToFile", Operation::SetLogToFile, false, 0,
         [](int) { return USB_SetLogToFile(3, "/tmp", 0); }},
        {"GetDeviceCountEx", Operation::GetDeviceCountEx, false, -1,
         [](int) {
             USB_DEVICE_COUNT_COND condition{1, 1};
             return USB_GetDeviceCountEx(&condition);
         }},
        {"EnumDevices", Operation::EnumDevices, false, 0,
         [](int) {
             USB_DEVICE_INFO devices[2];
             return USB_EnumDevices(2, devices);
         }},
        {"Login", Operation::Login, false, -1,
         [](int) {
             USB_LOGIN_INPUT_INFO input = loginInput(usbsim::defaultCamera());
             USB_LOGIN_OUTPUT_INFO output{};
             output.dwSize = sizeof output;
             return USB_Login(&input, &output);
         }},
        {"Logout", Operation::Logout, true, 0, [](int h) { return USB_Logout(h); }},
        {"SetDeviceConfig", Operation::SetDeviceConfig, true, 0,
         [](int h) { return setMode(h, 101, 1280, 720, 25); }},
        {"GetDeviceConfig", Operation::GetDeviceConfig, true, 0,
         [](int h) {
             std::vector<USB_VIDEO_CAP> caps(8);
             USB_CONFIG_OUTPUT_INFO output{};
             output.lpOutBuffer = caps.data();
             // The size is in bytes, not in elements: eight times the size of one USB_VIDEO_CAP.
             output.dwOutBufferSize = static_cast<unsigned>(caps.size() * sizeof(USB_VIDEO_CAP));
             return USB_GetDeviceConfig(h, USBCAMERA_GET_VIDEO_CAP, nullptr, &output);
         }},
        {"StartPreview", Operation::StartPreview, true, -1, [](int h) { return startPreview(h); }},
        {"StopChannel", Operation::StopChannel, true, 0,
         [](int h) { return USB_StopChannel(h, 0); }},
        {"Capture", Operation::Capture, true, 0,
         [](int h) { return capture(h, "/tmp/usbcamsdk-refused.jpg"); }},
        {"Cleanup", Operation::Cleanup, false, 0, [](int) { return USB_Cleanup(); }},
    };
}

TEST(ApiRefusals, EverythingButInitFailsBeforeInitAndAfterCleanupAndIsRecorded) {
    // The first pass runs straight after a reset, the second after a full USB_Init and
    // USB_Cleanup, so both ways of being uninitialised are covered.
    for (bool afterCleanup : {false, true}) {
        usbsim::reset({usbsim::defaultCamera()});
        if (afterCleanup) {
            ASSERT_NE(USB_Init(), 0);
            ASSERT_NE(USB_Cleanup(), 0);
        }
        // Drops the records of the USB_Init and USB_Cleanup above, so that the check for an empty
        // list means something for the first entry.
        usbsim::clearCalls();
        for (const EntryPoint &entry : entryPoints()) {
            SCOPED_TRACE(std::string(entry.name) +
                         (afterCleanup ? " after cleanup" : " before init"));
            // Handle 0 is the one a first login would get, yet the error must be about
            // initialisation: that check comes before the one on the handle.
            EXPECT_EQ(entry.call(0), entry.failureValue);
            EXPECT_EQ(USB_GetLastError(), USB_ERROR_NOT_INITIALIZED);
            // The newest record is taken to be the entry's own, which holds only because
            // USB_GetLastError above leaves no record.
            const auto calls = usbsim::calls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back().op, entry.op);
            EXPECT_EQ(calls.back().result, entry.failureValue);
            EXPECT_EQ(calls.back().lastError, USB_ERROR_NOT_INITIALIZED);
        }
    }
    usbsim::reset({});
}

TEST(ApiRefusals, ErrorTextsExistForEveryCode) {
    std::vector<std::string> texts;
    // Relies on the codes being consecutive. A code added after USB_ERROR_DEVICES_FILE is not
    // covered until this bound moves.
    for (unsigned code = USB_ERROR_SUCCESS; code <= USB_ERROR_DEVICES_FILE; ++code) {
        const char *text = USB_GetErrorMsg(code);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::strlen(text), 5u) << code;
        texts.push_back(text);
    }
    // std::unique drops only neighbouring duplicates, so the texts must be sorted first; it
    // returns end() only when it dropped none.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end()) << "texts must differ";
    // An unknown code must not borrow the text of the internal error. The std::string makes this
    // compare characters, not pointers.
    EXPECT_NE(std::string(USB_GetErrorMsg(999)), USB_GetErrorMsg(USB_ERROR_INTERNAL));
}

class HandleRefusals : public SdkTest {};

TEST_F(HandleRefusals, HandleMinusOneAndUnknownHandlesAreRefused) {
    const int live = loginDefault();
    // The live handle has to be 0, or one of the values tried below might be valid.
    ASSERT_EQ(live, 0);
    for (int handle : {-1, 1, 7, -5}) {
        for (const EntryPoint &entry : entryPoints()) {
            if (!entry.takesHandle) continue;
            SCOPED_TRACE(std::string(entry.name) + " handle " + std::to_string(handle));
            // Cleared before each call, so that exactly one record, with the refused handle in it,
            // must remain.
            usbsim::clearCalls();
            EXPECT_EQ(entry.call(handle), entry.failureValue);
            EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_HANDLE);
            ASSERT_EQ(usbsim::calls().size(), 1u);
            EXPECT_EQ(usbsim::calls()[0].handle, handle);
        }
    }
    // A handle that was logged out is unknown too.
    ASSERT_NE(USB_Logout(live), 0);
    EXPECT_EQ(USB_Logout(live), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_HANDLE);
}

TEST_F(HandleRefusals, RecordSizesAreChecked) {
    USB_LOGIN_INPUT_INFO input = loginInput(usbsim::defaultCamera());
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    struct Case {
        const char *what;
        unsigned inputSize;
        unsigned outputSize;
    };
    // The accepted sizes are 372 for the input and 356 for the output. Each case gets one of them
    // wrong, mostly by a single byte, so a check for "at least" or "at most" would fail here.
    for (const Case &c : {Case{"input 371", 371, 356}, Case{"input 0", 0, 356},
                          Case{"output 355", 372, 355}, Case{"output 357", 372, 357}}) {
        SCOPED_TRACE(c.what);
        input.dwSize = c.inputSize;
        output.dwSize = c.outputSize;
        EXPECT_EQ(USB_Login(&input, &output), -1);
        EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(USB_Login(nullptr, &output), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);

    // A valid handle, so that the refusals below can come only from the preview record.
    const int handle = loginDefault();
    ASSERT_GE(handle, 0);
    USB_PREVIEW_PARAM preview{};
    preview.dwStreamType = USB_PREVIEW_STREAM_MAIN;
    for (unsigned size : {0u, 151u, 153u}) {
        preview.dwSize = size;
        EXPECT_EQ(USB_StartPreview(handle, &preview), -1) << size;
        EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(USB_StartPreview(handle, nullptr), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
}

TEST_F(HandleRefusals, InitTwiceSucceedsAndCleanupTwiceFails) {
    EXPECT_NE(USB_Init(), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_SUCCESS);
    // One cleanup undoes both the fixture's USB_Init and the one above: initialisations are not
    // counted, so the next cleanup finds nothing to end.
    EXPECT_NE(USB_Cleanup(), 0);
    EXPECT_EQ(USB_Cleanup(), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_NOT_INITIALIZED);
}

}  // namespace
}  // namespace sdktest
