# The camera SDK for Windows (MinGW-w64): the virtual cameras, JPEG through libjpeg-turbo,
# preview into the client's HWND with GDI, hot-plug requests through per-process inboxes in the
# control directory, watched with ReadDirectoryChangesW.
# Real cameras come through DirectShow (src/sources/dshow/, the object library
# usbcamsdk_dshow) instead of V4L2, watched by src/platform/windows/real_camera_monitor.cpp.
# Files that differ from the POSIX ones live in src/platform/windows/; the targets are the same
# as in CMakeLists.txt.
set(usbcamsdk_windows ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows)

# usbcamsdk_private_security: private_security.h, the Windows form of 0600 and 0700 (a protected
# DACL for the current user alone), shared by the SDK, the component's Windows services and
# fc-collect.exe. Header-only; its include root holds nothing else.
add_library(usbcamsdk_private_security INTERFACE)
target_include_directories(usbcamsdk_private_security INTERFACE ${usbcamsdk_windows}/security)
target_link_libraries(usbcamsdk_private_security INTERFACE advapi32)

add_library(usbcamsdk_core STATIC
  src/config/json_line_map.cpp
  src/config/camera_spec_json.cpp
  src/config/devices_file.cpp
  src/base/whole_file.cpp
  src/base/picture_format.cpp
  src/sources/virtual/default_camera.cpp
  src/hotplug/control_dir.cpp
  src/hotplug/hotplug_request.cpp
  ${usbcamsdk_windows}/directory.cpp
  ${usbcamsdk_windows}/files.cpp
  ${usbcamsdk_windows}/final_path.cpp
  ${usbcamsdk_windows}/process.cpp
  src/hotplug/request_file.cpp
  src/hotplug/inbox_names.cpp
  src/hotplug/process_inbox.cpp
  src/hotplug/process_listing.cpp
)
target_include_directories(usbcamsdk_core
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(usbcamsdk_core PUBLIC usbcamsdk_control usbcamsdk_private_security
  nlohmann_json::nlohmann_json)
# Whether still pictures may be PNG files (libpng; the Windows build has none).
target_compile_definitions(usbcamsdk_core PRIVATE USBCAMSDK_READS_PNG=0)
set_target_properties(usbcamsdk_core PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON POSITION_INDEPENDENT_CODE ON)

# The DirectShow back end: the logic over the DshowSystem seam, and its COM implementation.
add_library(usbcamsdk_dshow OBJECT
  src/sources/dshow/device_identity.cpp
  src/sources/dshow/dshow_modes.cpp
  src/sources/dshow/dshow_frames.cpp
  src/sources/dshow/dshow_faults.cpp
  src/sources/dshow/dshow_scanner.cpp
  src/sources/dshow/dshow_source.cpp
  src/sources/dshow/com_thread.cpp
  src/sources/dshow/com_system.cpp
)
target_include_directories(usbcamsdk_dshow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include
  ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(usbcamsdk_dshow PRIVATE usbcamsdk_control)
target_compile_definitions(usbcamsdk_dshow PRIVATE USBCAMSDK_BUILDING)
set_target_properties(usbcamsdk_dshow PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_library(usbcamsdk_sources STATIC
  src/api/error_text.cpp
  src/preview/frame_presenter.cpp
  ${usbcamsdk_windows}/gdi_presenter.cpp
  ${usbcamsdk_windows}/sockets.cpp
  src/sdk/preview_channel.cpp
  src/base/sdk_log.cpp
  ${usbcamsdk_windows}/log_files.cpp
  src/base/frame.cpp
  src/base/jpeg_codec.cpp
  ${usbcamsdk_windows}/picture_file.cpp
  ${usbcamsdk_windows}/png_decoder.cpp
  src/sources/mjpeg.cpp
  src/sources/snapshot_writer.cpp
  ${usbcamsdk_windows}/real_camera_monitor.cpp
  $<TARGET_OBJECTS:usbcamsdk_dshow>
  src/base/thread_census.cpp
)
target_include_directories(usbcamsdk_sources BEFORE
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(usbcamsdk_sources PUBLIC usbcamsdk_core PkgConfig::TURBOJPEG gdi32 user32
  ole32 oleaut32 strmiids uuid Threads::Threads)

add_library(usbcamsdk SHARED
  src/api/api_calls.cpp
  src/api/call_recorder.cpp
  src/api/fault_injector.cpp
  src/api/sim_control.cpp
  src/api/usb_api.cpp
  src/hotplug/hotplug_watcher.cpp
  ${usbcamsdk_windows}/directory_watch.cpp
  src/hotplug/inbox_requests.cpp
  ${usbcamsdk_windows}/stay_loaded.cpp
  src/sdk/camera_registry.cpp
  src/sdk/event_dispatcher.cpp
  src/sdk/sdk.cpp
  src/sdk/sdk_config.cpp
  src/sdk/mode_preference.cpp
  src/sdk/sdk_devices.cpp
  src/sdk/sdk_lifecycle.cpp
  src/sdk/sdk_preview.cpp
  src/sources/virtual/font5x7.cpp
  src/sources/virtual/frame_source.cpp
  src/sources/virtual/test_scene.cpp
  src/sources/virtual/virtual_source.cpp
)
target_include_directories(usbcamsdk PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(usbcamsdk PRIVATE usbcamsdk_sources usbcamsdk_core Threads::Threads)
# usbcamsdk.dll exports everything that is not hidden: the USB_* functions and the usbsim::
# controls (their declarations carry the visibility attribute).
set_target_properties(usbcamsdk PROPERTIES PREFIX "" IMPORT_PREFIX "lib"
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_library(FaceCollection::usbcamsdk ALIAS usbcamsdk)
# The SDK's own targets export (dllexport) what USBCamSDK.h and SimControl.h declare; its
# clients import it.
target_compile_definitions(usbcamsdk_core PUBLIC USBCAMSDK_BUILDING)
target_compile_definitions(usbcamsdk PRIVATE USBCAMSDK_BUILDING)
# localtime_r and gmtime_r of MinGW's time.h.
target_compile_definitions(usbcamsdk_core PUBLIC _POSIX_THREAD_SAFE_FUNCTIONS)
