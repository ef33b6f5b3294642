# The fake cameras are a Linux library for the Wine loader, so the host's compiler builds it
# (the build's own compiler makes Windows programs). Needs the host's TurboJPEG and, at run
# time, libv4l2 (Debian libv4l-0), which Wine's capture filter loads.
find_program(FC_HOST_CXX NAMES g++ c++ NO_CMAKE_FIND_ROOT_PATH)
find_file(FC_HOST_TURBOJPEG_H turbojpeg.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT FC_HOST_CXX OR NOT FC_HOST_TURBOJPEG_H)
  message(STATUS "Wine camera tests: no host C++ compiler or TurboJPEG header; not built")
  return()
endif()
set(fake_wine_camera ${CMAKE_CURRENT_BINARY_DIR}/fake_wine_camera.so)
# Wine's device enumerator keeps the video devices it found in the prefix's registry, shared by
# every process of the prefix: a process that lists none removes what another one just listed.
# So the camera tests have a Wine prefix of their own and run one at a time.
set(wine_camera_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-cameras)
add_custom_command(OUTPUT ${fake_wine_camera}
  COMMAND ${FC_HOST_CXX} -std=c++17 -O2 -Wall -Wextra -Werror -shared -fPIC
    -o ${fake_wine_camera} ${CMAKE_CURRENT_SOURCE_DIR}/wine_camera/fake_wine_camera.cpp
    -lturbojpeg -ldl -lpthread
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine_camera/fake_wine_camera.cpp
  COMMENT "Building the fake cameras for Wine (host library)")
add_custom_target(fake_wine_camera ALL DEPENDS ${fake_wine_camera})

# fc-collect.exe unchanged, under wine64 with the fake cameras: listing, capture from a YUYV
# and an MJPEG camera, the size reaching the camera, USBCAMSDK_DSHOW=0, a busy camera, an
# unplug during capture.
add_test(NAME usbcamsdk.dshow.wine_cameras
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_camera/wine_cameras_test.sh
    $<TARGET_FILE:fc-collect> ${fake_wine_camera} ${CMAKE_CROSSCOMPILING_EMULATOR}
    ${CMAKE_CURRENT_BINARY_DIR}/wine-cameras)
set_tests_properties(usbcamsdk.dshow.wine_cameras PROPERTIES LABELS "usbcamsdk;tools"
  ENVIRONMENT "USBCAMSDK_V4L2=0;FC_WINEPREFIX=${wine_camera_prefix}" RESOURCE_LOCK wine_cameras
  TIMEOUT 300)
add_dependencies(fake_wine_camera fc-collect)

# The SDK's C interface with the fake cameras: a chosen size reaches the camera.
set(fake_camera_log ${CMAKE_CURRENT_BINARY_DIR}/wine-camera-sdk-formats.log)
string(REPLACE "/" "\\\\" fake_camera_log_windows "Z:${fake_camera_log}")
set(fake_camera_control ${CMAKE_CURRENT_BINARY_DIR}/wine-camera-sdk-control)
string(REPLACE "/" "\\\\" fake_camera_control_windows "Z:${fake_camera_control}")
add_executable(usbcamsdk_wine_camera_sdk_tests ${CMAKE_CURRENT_SOURCE_DIR}/wine_camera/wine_camera_sdk_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/usbcamsdk/sdk_fixture.cpp)
target_link_libraries(usbcamsdk_wine_camera_sdk_tests PRIVATE
  usbcamsdk usbcamsdk_control fc_temporary_directory fc_child_process GTest::gtest_main PkgConfig::TURBOJPEG Threads::Threads)
target_compile_definitions(usbcamsdk_wine_camera_sdk_tests PRIVATE
  FAKE_CAMERA_LOG="${fake_camera_log_windows}" FAKE_CAMERA_CONTROL="${fake_camera_control_windows}")
add_dependencies(usbcamsdk_wine_camera_sdk_tests fake_wine_camera)
add_test(NAME usbcamsdk.dshow.wine_camera_log_reset
  COMMAND ${CMAKE_COMMAND} -E rm -f ${fake_camera_log})
add_test(NAME usbcamsdk.dshow.wine_camera_sdk_size
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:usbcamsdk_wine_camera_sdk_tests>
    --gtest_filter=*ASmallerSize*)
add_test(NAME usbcamsdk.dshow.wine_camera_sdk_replug
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:usbcamsdk_wine_camera_sdk_tests>
    --gtest_filter=*Replug*)
set_tests_properties(usbcamsdk.dshow.wine_camera_sdk_replug PROPERTIES LABELS usbcamsdk
  RESOURCE_LOCK wine_cameras
  ENVIRONMENT "USBCAMSDK_V4L2=0;FC_WINEPREFIX=${wine_camera_prefix};FAKE_CAMERAS=yuyv;FAKE_CAMERA_CONTROL=${fake_camera_control};LD_PRELOAD=${fake_wine_camera}")
set_tests_properties(usbcamsdk.dshow.wine_camera_log_reset PROPERTIES FIXTURES_SETUP wine_camera_log)
set_tests_properties(usbcamsdk.dshow.wine_camera_sdk_size PROPERTIES LABELS usbcamsdk
  FIXTURES_REQUIRED wine_camera_log
  RESOURCE_LOCK wine_cameras
  ENVIRONMENT "USBCAMSDK_V4L2=0;FC_WINEPREFIX=${wine_camera_prefix};FAKE_CAMERAS=yuyv;FAKE_CAMERA_LOG=${fake_camera_log};LD_PRELOAD=${fake_wine_camera}")
