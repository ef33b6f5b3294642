# The SDK's tests in the Windows build, under Wine (included from ../CMakeLists.txt, so paths
# are relative to tests/usbcamsdk). Left out: the usbcam-sim and devices-probe tests (no
# usbcam-sim on Windows, no process helper), the X11 preview test, and the SDK log test (its
# cases are about POSIX permissions), and the thread census test (it counts the hot-plug watcher
# thread, which the Windows build does not have yet).
add_executable(usbcamsdk_tests
  windows/test_main.cpp
  sdk_fixture.cpp
  windows/temp_dir.cpp
  api_refusals_test.cpp
  login_config_test.cpp
  enumeration_test.cpp
  capture_test.cpp
  events_test.cpp
)
target_link_libraries(usbcamsdk_tests PRIVATE
  usbcamsdk usbcamsdk_control GTest::gtest PkgConfig::TURBOJPEG Threads::Threads)
target_compile_definitions(usbcamsdk_tests PRIVATE
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/usbcamsdk/examples" ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
gtest_discover_tests(usbcamsdk_tests PROPERTIES LABELS usbcamsdk ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)
