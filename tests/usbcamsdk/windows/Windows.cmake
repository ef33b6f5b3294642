# The SDK's tests in the Windows build, under Wine (included from ../CMakeLists.txt, so paths
# are relative to tests/usbcamsdk). Left out: the X11 preview test, the SDK log test (its
# cases are about POSIX permissions) and the inbox's bad-input cases (FIFOs, symbolic links).
add_executable(usbcamsdk_devices_probe devices_probe.cpp)
target_link_libraries(usbcamsdk_devices_probe PRIVATE usbcamsdk)

add_executable(usbcamsdk_tests
  windows/test_main.cpp
  sdk_fixture.cpp
  windows/temp_dir.cpp
  api_refusals_test.cpp
  login_config_test.cpp
  enumeration_test.cpp
  capture_test.cpp
  events_test.cpp
  windows/run_process.cpp
  windows/thread_count.cpp
  threads_test.cpp
  devices_file_test.cpp
  windows/devices_paths_test.cpp
  hotplug_tool_test.cpp
)
target_link_libraries(usbcamsdk_tests PRIVATE
  usbcamsdk usbcamsdk_control GTest::gtest PkgConfig::TURBOJPEG Threads::Threads)
target_compile_definitions(usbcamsdk_tests PRIVATE
  USBCAMSIM_TOOL="$<TARGET_FILE:usbcam-sim>"
  DEVICES_PROBE="$<TARGET_FILE:usbcamsdk_devices_probe>"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/usbcamsdk/examples" ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(usbcamsdk_tests usbcam-sim usbcamsdk_devices_probe)
gtest_discover_tests(usbcamsdk_tests PROPERTIES LABELS usbcamsdk ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)

# The inbox's refusals: a link (under Wine a host symbolic link, made by /bin/ln) and a request
# over the size cap.
add_executable(usbcamsdk_inbox_input_tests windows/test_main.cpp sdk_fixture.cpp
  windows/temp_dir.cpp windows/run_process.cpp windows/inbox_input_test.cpp)
target_link_libraries(usbcamsdk_inbox_input_tests PRIVATE
  usbcamsdk usbcamsdk_control GTest::gtest Threads::Threads)
gtest_discover_tests(usbcamsdk_inbox_input_tests PROPERTIES LABELS usbcamsdk
  ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)
