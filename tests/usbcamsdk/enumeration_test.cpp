// Counting and enumerating attached cameras.
#include <cstring>

#include "sdk_fixture.h"

namespace sdktest {
namespace {

// Checks what the SDK reports about attached devices: how many there are, what their records hold
// and how much of the caller's buffer is written. SetUp attaches three simulated devices before
// USB_Init, and tests that need others clean up, reset the simulator and start the SDK again. Most
// checks go through enumerate, which fills the buffer with a marker byte before the call, and
// untouched, which then finds records the SDK left alone. Overrides let a test dictate the count
// or the raw record bytes until std::nullopt removes them.
class EnumerationTest : public SdkTest {
  protected:
    void SetUp() override {
        usbsim::CameraSpec first = camera("SER-1", 0x0001, 0x0002);
        first.manufacturer = std::string(40, 'M');  // longer than its 32-byte field
        first.deviceName = "Desk";
        first.deviceType = 5;
        // The serial is longer than its field too: of these 400 characters 309 come back.
        usbsim::CameraSpec second = camera(std::string(400, '2'), 0x0003, 0x0004);
        usbsim::CameraSpec audioOnly = camera("SER-3", 0x0005, 0x0006);
        // Having no modes is what makes this device a non-video one: it is left out of the
        // video-only count, which gives 2, and included in the full count, which gives 3.
        audioOnly.modes.clear();
        audioOnly.deviceType = 2;
        usbsim::reset({first, second, audioOnly});
        ASSERT_NE(USB_Init(), 0);
    }

    // Enumerates count records into a buffer of `slots` records pre-filled with 0xAA.
    std::vector<USB_DEVICE_INFO> enumerate(int count, std::size_t slots, int &ok) {
        std::vector<USB_DEVICE_INFO> buffer(slots);
        // The marker is not zero, so a record that the SDK merely cleared also counts as written.
        std::memset(buffer.data(), 0xAA, slots * sizeof(USB_DEVICE_INFO));
        // The SDK learns only count, not slots, so a caller must provide enough slots for whatever
        // may be written.
        ok = USB_EnumDevices(count, buffer.data());
        return buffer;
    }

    static bool untouched(const USB_DEVICE_INFO &info) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&info);
        for (std::size_t i = 0; i < sizeof info; ++i)
            if (bytes[i] != 0xAA) return false;
        return true;
    }
};

TEST_F(EnumerationTest, WritesAtMostCountRecordsAndAtMostTheAttachedOnes) {
    struct Case {
        int count;
        std::size_t written;
    };
    // Case{5, 3} asks for more than the three attached devices. Six slots leave at least one
    // marked record beyond count in each case, so a write past the end shows up.
    for (const Case &c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 3}}) {
        SCOPED_TRACE(c.count);
        int ok = 0;
        const auto records = enumerate(c.count, 6, ok);
        ASSERT_NE(ok, 0);
        for (std::size_t i = 0; i < c.written; ++i) {
            EXPECT_EQ(records[i].dwSize, 648u);
            EXPECT_EQ(records[i].dwIndex, i);
        }
        for (std::size_t i = c.written; i < records.size(); ++i)
            EXPECT_TRUE(untouched(records[i])) << i;
    }
    // A count of zero or less succeeds without touching the buffer, which is why even a null
    // buffer is accepted here. With a count of 1 the same null pointer is an invalid parameter.
    for (int count : {0, -1, -100}) {
        SCOPED_TRACE(count);
        int ok = 0;
        const auto records = enumerate(count, 1, ok);
        EXPECT_NE(ok, 0);
        EXPECT_TRUE(untouched(records[0]));
        EXPECT_NE(USB_EnumDevices(count, nullptr), 0);
    }
    EXPECT_EQ(USB_EnumDevices(1, nullptr), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);
}

TEST_F(EnumerationTest, RecordsCarryTheCameraTruncatedToTheirFields) {
    int ok = 0;
    const auto records = enumerate(3, 3, ok);
    ASSERT_NE(ok, 0);
    const USB_DEVICE_INFO &first = records[0];
    EXPECT_EQ(first.dwVID, 0x0001u);
    EXPECT_EQ(first.dwPID, 0x0002u);
    // Of the 40 characters, 31 fit in the 32-byte field, as the last byte is the terminator.
    EXPECT_EQ(std::string(first.szManufacturer), std::string(31, 'M'));
    EXPECT_EQ(std::string(first.szDeviceName), "Desk");
    EXPECT_EQ(std::string(first.szSerialNumber), "SER-1");
    EXPECT_EQ(first.byDeviceType, 5);
    // "SER-1" takes bytes 0 to 4. The rest held 0xAA before the call, so zeros prove that the SDK
    // clears the tail of the field and leaves no old bytes of the caller's behind.
    for (std::size_t i = 5; i < sizeof first.szSerialNumber; ++i)
        EXPECT_EQ(first.szSerialNumber[i], 0) << i;
    for (unsigned char byte : first.byRes) EXPECT_EQ(byte, 0);
    EXPECT_EQ(std::string(records[1].szSerialNumber), std::string(309, '2'));
    EXPECT_EQ(std::string(records[2].szSerialNumber), "SER-3");
}

TEST_F(EnumerationTest, CountHonoursTheVideoConditionAndTheOverride) {
    USB_DEVICE_COUNT_COND videoOnly{1, 1};
    USB_DEVICE_COUNT_COND all{0, 1};
    EXPECT_EQ(USB_GetDeviceCountEx(&videoOnly), 2);
    EXPECT_EQ(USB_GetDeviceCountEx(&all), 3);
    EXPECT_EQ(USB_GetDeviceCountEx(nullptr), -1);
    EXPECT_EQ(USB_GetDeviceCountEx(nullptr), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_INVALID_PARAMETER);

    // The override replaces the counted result, so 64 comes back although two video devices are
    // attached; std::nullopt brings back the real count.
    usbsim::overrideDeviceCount(64);
    EXPECT_EQ(USB_GetDeviceCountEx(&videoOnly), 64);
    usbsim::overrideDeviceCount(std::nullopt);
    EXPECT_EQ(USB_GetDeviceCountEx(&videoOnly), 2);

    // Earlier calls are dropped first so that exactly one remains, whose record holds the two
    // bytes of the condition as passed.
    usbsim::clearCalls();
    USB_GetDeviceCountEx(&videoOnly);
    const auto calls = usbsim::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].record, (std::vector<std::uint8_t>{1, 1}));
}

TEST_F(EnumerationTest, EnumOverrideCopiesNoMoreThanCountRecordsAndNoMoreThanGiven) {
    // 1306 bytes: two whole records and the first 10 bytes of a third.
    std::vector<std::uint8_t> raw(648 * 2 + 10);
    // 251 does not divide the record size, so neighbouring records differ: the first starts with
    // 0, the second with 648 % 251 = 146. A copy from the wrong record would not compare equal.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i % 251);
    usbsim::overrideEnumBytes(raw);
    int ok = 0;
    auto records = enumerate(1, 3, ok);
    ASSERT_NE(ok, 0);
    EXPECT_EQ(std::memcmp(records.data(), raw.data(), 648), 0);
    EXPECT_TRUE(untouched(records[1]));

    // Three records would take 1944 bytes but only 1306 are given, so the copy has to stop inside
    // the third record, and byte 1306 keeps its marker.
    records = enumerate(3, 4, ok);
    const auto *bytes = reinterpret_cast<const unsigned char *>(records.data());
    EXPECT_EQ(std::memcmp(bytes, raw.data(), raw.size()), 0);
    EXPECT_EQ(bytes[raw.size()], 0xAA);
    // An empty vector is still an override, answering with no bytes, unlike std::nullopt below,
    // which returns to the attached devices.
    usbsim::overrideEnumBytes(std::vector<std::uint8_t>{});
    records = enumerate(2, 2, ok);
    ASSERT_NE(ok, 0) << "an empty answer succeeds and writes nothing";
    EXPECT_TRUE(untouched(records[0]));
    usbsim::overrideEnumBytes(std::nullopt);
    records = enumerate(1, 1, ok);
    EXPECT_EQ(std::string(records[0].szSerialNumber), "SER-1");
}

// A device without video modes listed before a camera: the count of video devices and the
// records it asks for name the camera, and a count of all devices lists both.
TEST_F(EnumerationTest, CountAndEnumerationAgreeWhenANonVideoDeviceComesFirst) {
    // SetUp has already started the SDK with its own devices, so it is stopped before the
    // simulator is given a new list.
    USB_Cleanup();
    usbsim::CameraSpec microphone = camera("MIC-1", 0x0005, 0x0006);
    microphone.modes.clear();
    usbsim::reset({microphone, camera("CAM-1", 0x0001, 0x0002)});
    ASSERT_NE(USB_Init(), 0);
    struct Case {
        unsigned char videoOnly;
        // The microphone is attached first yet expected last. USB_EnumDevices takes no video
        // condition, so a client that counted one video device and asks for one record gets the
        // camera only if cameras come first.
        std::vector<std::string> serials;
    } cases[] = {{1, {"CAM-1"}}, {0, {"CAM-1", "MIC-1"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.videoOnly));
        USB_DEVICE_COUNT_COND condition{c.videoOnly, 1};
        const int count = USB_GetDeviceCountEx(&condition);
        // This must be fatal: the count goes on to enumerate, whose buffer has just two slots.
        ASSERT_EQ(count, static_cast<int>(c.serials.size()));
        int ok = 0;
        const auto records = enumerate(count, 2, ok);
        ASSERT_NE(ok, 0);
        std::vector<std::string> serials;
        for (int i = 0; i < count; ++i) serials.emplace_back(records[i].szSerialNumber);
        EXPECT_EQ(serials, c.serials);
    }
}

// Names longer than their fields are cut at a character boundary, never inside one.
TEST_F(EnumerationTest, NonAsciiNamesAreCutAtACharacterBoundary) {
    USB_Cleanup();
    usbsim::CameraSpec named = camera("SER-U", 0x0001, 0x0002);
    std::string manufacturer;
    // 40 bytes in all. A cut at 31 would split the sixteenth character, so 30 bytes, 15 whole
    // characters, are expected.
    for (int i = 0; i < 20; ++i) manufacturer += "\xc3\xa9";  // é: 2 bytes, 31 is odd
    std::string product = "ab";
    // 32 bytes in all. Two letters and nine signs make 29 bytes; the tenth sign would end at byte
    // 32 and leave no room for a terminator in a 32-byte field.
    for (int i = 0; i < 10; ++i) product += "\xe2\x82\xac";  // €: 3 bytes from byte 2 on
    named.manufacturer = manufacturer;
    named.deviceName = product;
    usbsim::reset({named});
    ASSERT_NE(USB_Init(), 0);
    int ok = 0;
    const auto records = enumerate(1, 1, ok);
    ASSERT_NE(ok, 0);
    EXPECT_EQ(std::string(records[0].szManufacturer), manufacturer.substr(0, 30));
    EXPECT_EQ(std::string(records[0].szDeviceName), product.substr(0, 2 + 9 * 3));
}

}  // namespace
}  // namespace sdktest
