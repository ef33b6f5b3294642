# The tools' tests in the Windows build (included from ../CMakeLists.txt): fc-collect.exe run
# under Wine by a host script, with and without its preview window (Xvfb for the preview).
set(fc_tool_wine_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/fc_collect_under_wine.sh)
add_test(NAME FcCollectWindows.CaptureThreeSavesThreeValidJpegs
  COMMAND bash ${fc_tool_wine_test} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc-collect>
    ${CMAKE_CURRENT_BINARY_DIR}/fc-collect-capture)
add_test(NAME FcCollectWindows.PreviewDrawsIntoTheWindowWhileCapturing
  COMMAND xvfb-run -a bash ${fc_tool_wine_test} ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:fc-collect> ${CMAKE_CURRENT_BINARY_DIR}/fc-collect-preview --preview)
set_tests_properties(FcCollectWindows.CaptureThreeSavesThreeValidJpegs
  FcCollectWindows.PreviewDrawsIntoTheWindowWhileCapturing PROPERTIES LABELS "tools")
# usbcam-sim.exe reaches a running fc-collect.exe watch through the SDK's hot-plug inbox.
add_test(NAME UsbcamSimWindows.PlugListAndUnplugReachARunningWatch
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/usbcam_sim_under_wine.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc-collect> $<TARGET_FILE:usbcam-sim>
    ${CMAKE_CURRENT_BINARY_DIR}/usbcam-sim-watch)
set_tests_properties(UsbcamSimWindows.PlugListAndUnplugReachARunningWatch PROPERTIES LABELS "tools")

# usbcam-sim.exe run as a process against running fc-collect.exe processes, by the same tests
# as on Linux (UsbcamSimTest.cpp). The children run in a directory on C:, so the source tree
# is named by its Wine drive (Z:) when the build runs on a Linux host.
set(fc_source_dir_for_tests ${PROJECT_SOURCE_DIR})
if(CMAKE_HOST_UNIX)
  string(REPLACE "/" "\\\\" fc_source_dir_for_tests "Z:${PROJECT_SOURCE_DIR}")
endif()
add_executable(fc_usbcam_sim_tool_tests UsbcamSimTest.cpp)
target_link_libraries(fc_usbcam_sim_tool_tests PRIVATE fc_child_process fc_temporary_directory
  GTest::gmock GTest::gtest_main nlohmann_json::nlohmann_json)
target_compile_definitions(fc_usbcam_sim_tool_tests PRIVATE
  FC_COLLECT_PATH="$<TARGET_FILE:fc-collect>" USBCAM_SIM_PATH="$<TARGET_FILE:usbcam-sim>"
  FC_PROJECT_VERSION="${PROJECT_VERSION}" FC_SOURCE_DIR="${fc_source_dir_for_tests}")
add_dependencies(fc_usbcam_sim_tool_tests fc-collect usbcam-sim)
gtest_discover_tests(fc_usbcam_sim_tool_tests
  PROPERTIES LABELS tools TIMEOUT 300 ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)
