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
  ENVIRONMENT USBCAMSDK_V4L2=0 TIMEOUT 300)
add_dependencies(fake_wine_camera fc-collect)
