# The tools' tests in the Windows build (included from ../CMakeLists.txt): fc-collect.exe run
# under Wine by a host script, with and without its preview window (Xvfb for the preview).
set(fc_tool_wine_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/fc_collect_under_wine.sh)
add_test(NAME FcCollectWindows.CaptureThreeSavesThreeValidJpegs
  COMMAND bash ${fc_tool_wine_test} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc-collect>
    ${CMAKE_CURRENT_BINARY_DIR}/fc-collect-capture)
add_test(NAME FcCollectWindows.PreviewDrawsIntoTheWindowWhileCapturing
  COMMAND xvfb-run -a bash ${fc_tool_wine_test} ${CMAKE_CROSSCOMPILING_EMULATOR}
    $<TARGET_FILE:fc-collect> ${CMAKE_CURRENT_BINARY_DIR}/fc-collect-preview --preview)
add_test(NAME FcCollectWindows.CaptureIntoANonAsciiDirectory
  COMMAND bash ${fc_tool_wine_test} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc-collect>
    ${CMAKE_CURRENT_BINARY_DIR}/fc-collect-non-ascii --non-ascii)
set_tests_properties(FcCollectWindows.CaptureThreeSavesThreeValidJpegs
  FcCollectWindows.PreviewDrawsIntoTheWindowWhileCapturing
  FcCollectWindows.CaptureIntoANonAsciiDirectory PROPERTIES LABELS "tools")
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
fc_add_gtest(fc_usbcam_sim_tool_tests LABELS tools TIMEOUT 300 SOURCES UsbcamSimTest.cpp
  LIBRARIES fc_child_process fc_temporary_directory GTest::gmock nlohmann_json::nlohmann_json
  COMPILE_DEFINITIONS
    FC_COLLECT_PATH="$<TARGET_FILE:fc-collect>" USBCAM_SIM_PATH="$<TARGET_FILE:usbcam-sim>"
    FC_PROJECT_VERSION="${PROJECT_VERSION}" FC_SOURCE_DIR="${fc_source_dir_for_tests}"
  DEPENDS fc-collect usbcam-sim)

# fc-collect.exe beside a usbcamsdk.dll that makes one SDK function fail (the Windows form of
# the LD_PRELOAD shim): the program, the library and the real SDK (as usbcamsdk_real.dll)
# copied into a directory of their own.
set(fc_failing_sdk_dir ${CMAKE_CURRENT_BINARY_DIR}/failing-sdk)
add_library(fc_failing_sdk_call SHARED windows/failing_sdk_call.cpp windows/failing_sdk_call.def)
set_target_properties(fc_failing_sdk_call PROPERTIES OUTPUT_NAME usbcamsdk PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${fc_failing_sdk_dir} ARCHIVE_OUTPUT_DIRECTORY ${fc_failing_sdk_dir})
# The copies follow every build of their originals.
add_custom_target(fc_failing_sdk_copies
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fc_failing_sdk_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:fc-collect>
    $<TARGET_FILE:FaceCollection> ${fc_failing_sdk_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:usbcamsdk>
    ${fc_failing_sdk_dir}/usbcamsdk_real.dll
  DEPENDS fc-collect FaceCollection usbcamsdk)
add_dependencies(fc_failing_sdk_call fc_failing_sdk_copies)

# fc-collect.exe run as a process by the same tests as on Linux (FcCollectTest.cpp), with
# Windows forms where the facts differ (separator, error texts, the failing SDK call).
fc_add_gtest(fc_collect_tool_tests LABELS tools TIMEOUT 300 SOURCES FcCollectTest.cpp JpegFile.cpp
  LIBRARIES fc_child_process fc_temporary_directory GTest::gmock PkgConfig::TURBOJPEG
    nlohmann_json::nlohmann_json
  COMPILE_DEFINITIONS FC_COLLECT_PATH="$<TARGET_FILE:fc-collect>"
    FC_PROJECT_VERSION="${PROJECT_VERSION}"
    FC_COLLECT_WITH_FAILING_SDK_PATH="${fc_failing_sdk_dir}/$<TARGET_FILE_NAME:fc-collect>"
  DEPENDS fc-collect fc_failing_sdk_call)
if(TARGET usbcam-sim)
  target_compile_definitions(fc_collect_tool_tests PRIVATE
    USBCAM_SIM_PATH="$<TARGET_FILE:usbcam-sim>")
  add_dependencies(fc_collect_tool_tests usbcam-sim)
endif()

# The build has no face check (no OpenCV for MinGW): `check` and `capture --face` say so.
fc_add_gtest(fc_collect_face_tests LABELS tools TIMEOUT 300 SOURCES FaceCheckToolTest.cpp
  LIBRARIES fc_child_process fc_temporary_directory GTest::gmock nlohmann_json::nlohmann_json
  COMPILE_DEFINITIONS FC_HAS_FACE_CHECK=0 FC_COLLECT_PATH="$<TARGET_FILE:fc-collect>"
  DEPENDS fc-collect)

# fc-collect's picture copy, compiled in (Windows form of PictureCopierTest.cpp), with host
# links made by a set-up test.
set(fc_copier_links ${CMAKE_CURRENT_BINARY_DIR}/copier-links)
string(REPLACE "/" "\\\\" fc_copier_links_windows "Z:${fc_copier_links}")
fc_add_gtest(fc_picture_copier_tests MAIN own LABELS tools
  SOURCES windows/PictureCopierTest.cpp
    ${PROJECT_SOURCE_DIR}/tools/fc-collect/PictureCopier.cpp
    ${PROJECT_SOURCE_DIR}/tools/fc-collect/windows/PictureFiles.cpp
    ${PROJECT_SOURCE_DIR}/tools/fc-collect/ToolError.cpp
  INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/tools/fc-collect
  COMPILE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS
    FC_COPIER_LINK_FIXTURE="${fc_copier_links_windows}"
  LIBRARIES FaceCollection fc_child_process fc_temporary_directory fc_private_to_user
    usbcamsdk_private_security
  PROPERTIES FIXTURES_REQUIRED fc_copier_links)
# The POSIX names that fc-collect's sources use (as for fc-collect.exe).
target_compile_options(fc_picture_copier_tests PRIVATE
  "SHELL:-include ${PROJECT_SOURCE_DIR}/tools/fc-collect/windows/posix_names.h")
add_test(NAME PictureCopier.link_fixture
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_copier_links.sh ${fc_copier_links})
set_tests_properties(PictureCopier.link_fixture PROPERTIES FIXTURES_SETUP fc_copier_links)

# fc-collect.exe's preview window as another program sees it (Windows form of PreviewTest.cpp),
# on Xvfb with a Wine prefix of its own (Wine's desktop belongs to the prefix's server).
add_executable(fc_collect_preview_tests windows/PreviewTest.cpp)
target_link_libraries(fc_collect_preview_tests PRIVATE fc_window_shot fc_child_process fc_temporary_directory
  GTest::gmock GTest::gtest_main nlohmann_json::nlohmann_json user32 gdi32)
target_compile_definitions(fc_collect_preview_tests PRIVATE
  FC_COLLECT_PATH="$<TARGET_FILE:fc-collect>")
add_dependencies(fc_collect_preview_tests fc-collect)
add_test(NAME PreviewTest.WindowsPreviewWindow
  COMMAND xvfb-run -a env FC_WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-preview
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc_collect_preview_tests>)
set_tests_properties(PreviewTest.WindowsPreviewWindow PROPERTIES
  LABELS "tools;x11" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 TIMEOUT 300)
