# The SDK's tests in the Windows build, under Wine (included from ../CMakeLists.txt, so paths
# are relative to tests/usbcamsdk). The X11 preview test has its Windows form in
# windows/gdi_preview_test.cpp, the inbox's bad-input cases (FIFOs, links, other users) theirs in
# windows/inbox_input_test.cpp; the SDK log's mode checks are POSIX only.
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
  sdk_log_test.cpp
)
target_link_libraries(usbcamsdk_tests PRIVATE
  usbcamsdk usbcamsdk_control fc_private_to_user GTest::gtest PkgConfig::TURBOJPEG Threads::Threads)
# A link at a snapshot's name, made on the host (Wine cannot make links), seen through drive Z:.
set(sdk_link_fixture ${CMAKE_CURRENT_BINARY_DIR}/link-fixture)
string(REPLACE "/" "\\\\" sdk_link_fixture_windows "Z:${sdk_link_fixture}")
target_compile_definitions(usbcamsdk_tests PRIVATE
  USBCAMSIM_TOOL="$<TARGET_FILE:usbcam-sim>"
  DEVICES_PROBE="$<TARGET_FILE:usbcamsdk_devices_probe>"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/usbcamsdk/examples" ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  SDK_LINK_FIXTURE="${sdk_link_fixture_windows}")
add_dependencies(usbcamsdk_tests usbcam-sim usbcamsdk_devices_probe)
add_test(NAME usbcamsdk.link_fixture
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_link_fixture.sh ${sdk_link_fixture})
set_tests_properties(usbcamsdk.link_fixture PROPERTIES FIXTURES_SETUP sdk_link_fixture)
fc_discover_tests(usbcamsdk_tests PROPERTIES LABELS usbcamsdk ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0
  FIXTURES_REQUIRED sdk_link_fixture DISCOVERY_TIMEOUT 120)

# The inbox's refusals: a link (under Wine a host symbolic link, made by /bin/ln) and a request
# over the size cap.
add_executable(usbcamsdk_inbox_input_tests windows/test_main.cpp sdk_fixture.cpp
  windows/temp_dir.cpp windows/run_process.cpp windows/inbox_input_test.cpp)
target_link_libraries(usbcamsdk_inbox_input_tests PRIVATE
  usbcamsdk usbcamsdk_control GTest::gtest Threads::Threads)
fc_discover_tests(usbcamsdk_inbox_input_tests PROPERTIES LABELS usbcamsdk
  ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# The SDK log's bounds, on the log class compiled in.
add_executable(usbcamsdk_log_bound_tests sdk_log_bound_test.cpp ${PROJECT_SOURCE_DIR}/usbcamsdk/src/base/sdk_log.cpp
  ${PROJECT_SOURCE_DIR}/usbcamsdk/src/platform/windows/log_files.cpp
  ${PROJECT_SOURCE_DIR}/usbcamsdk/src/platform/windows/final_path.cpp)
target_include_directories(usbcamsdk_log_bound_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/usbcamsdk/src ${PROJECT_SOURCE_DIR}/usbcamsdk/include)
target_link_libraries(usbcamsdk_log_bound_tests PRIVATE GTest::gtest_main Threads::Threads
  usbcamsdk_private_security)
target_compile_definitions(usbcamsdk_log_bound_tests PRIVATE _POSIX_THREAD_SAFE_FUNCTIONS)  # localtime_r
fc_discover_tests(usbcamsdk_log_bound_tests PROPERTIES LABELS usbcamsdk ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# The live preview into a Win32 window (Windows form of x11_preview_test.cpp), on Xvfb with a
# Wine prefix of its own (Wine's desktop belongs to the prefix's server).
add_executable(usbcamsdk_gdi_preview_tests
  windows/test_main.cpp sdk_fixture.cpp windows/temp_dir.cpp windows/gdi_preview_test.cpp)
target_link_libraries(usbcamsdk_gdi_preview_tests PRIVATE fc_window_shot
  usbcamsdk usbcamsdk_control GTest::gtest Threads::Threads gdi32 user32)
add_test(NAME GdiPreviewTest
  COMMAND xvfb-run -a env FC_WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-x11
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:usbcamsdk_gdi_preview_tests>)
set_tests_properties(GdiPreviewTest PROPERTIES LABELS "x11" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0)

# The DirectShow back end (recorded answers, and Wine's DirectShow with fake cameras).
add_subdirectory(dshow)
