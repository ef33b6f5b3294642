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

# fc-collect.exe run as a process by the same tests as on Linux (FcCollectTest.cpp), with
# Windows forms where the facts differ (separator, error texts, no LD_PRELOAD).
add_executable(fc_collect_tool_tests FcCollectTest.cpp JpegFile.cpp)
target_link_libraries(fc_collect_tool_tests PRIVATE fc_child_process fc_temporary_directory
  GTest::gmock GTest::gtest_main PkgConfig::TURBOJPEG nlohmann_json::nlohmann_json)
target_compile_definitions(fc_collect_tool_tests PRIVATE
  FC_COLLECT_PATH="$<TARGET_FILE:fc-collect>" FC_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(fc_collect_tool_tests fc-collect)
if(TARGET usbcam-sim)
  target_compile_definitions(fc_collect_tool_tests PRIVATE
    USBCAM_SIM_PATH="$<TARGET_FILE:usbcam-sim>")
  add_dependencies(fc_collect_tool_tests usbcam-sim)
endif()
gtest_discover_tests(fc_collect_tool_tests
  PROPERTIES LABELS tools TIMEOUT 300 ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)

# The build has no face check (no OpenCV for MinGW): `check` and `capture --face` say so.
add_executable(fc_collect_face_tests FaceCheckToolTest.cpp)
target_link_libraries(fc_collect_face_tests PRIVATE fc_child_process fc_temporary_directory
  GTest::gmock GTest::gtest_main nlohmann_json::nlohmann_json)
target_compile_definitions(fc_collect_face_tests PRIVATE FC_HAS_FACE_CHECK=0
  FC_COLLECT_PATH="$<TARGET_FILE:fc-collect>")
add_dependencies(fc_collect_face_tests fc-collect)
gtest_discover_tests(fc_collect_face_tests
  PROPERTIES LABELS tools TIMEOUT 300 ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)
