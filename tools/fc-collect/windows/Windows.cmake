# fc-collect.exe: the same commands and output as on Linux, with Windows forms of its system
# parts: a console control handler for SIGINT/SIGTERM, a Win32 preview window, files through
# CreateFileW, and the library's log left in its file (included from ../CMakeLists.txt).
add_executable(fc-collect
  main.cpp
  CommandLine.cpp
  ListCommand.cpp
  CaptureCommand.cpp
  CameraModes.cpp
  WatchCommand.cpp
  LibrarySession.cpp
  CameraOutput.cpp
  ToolError.cpp
  DataDirectoryProblem.cpp
  windows/ConsoleLog.cpp
  windows/DataDirectory.cpp
  JpegHeader.cpp
  PictureCopier.cpp
  windows/PictureFiles.cpp
  windows/PreviewWindow.cpp
  windows/StopSignals.cpp
  # The library's own rules for its data directory, so that the tool names the same one.
  ${PROJECT_SOURCE_DIR}/src/services/windows/WindowsComponentPath.cpp
  ${PROJECT_SOURCE_DIR}/src/services/windows/WindowsPathStyle.cpp
  ${PROJECT_SOURCE_DIR}/src/services/windows/WideText.cpp)
target_include_directories(fc-collect PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(fc-collect PRIVATE FaceCollection usbcamsdk usbcamsdk_control fc_terminal_text nlohmann_json::nlohmann_json Threads::Threads
  user32 gdi32 usbcamsdk_private_security)
target_compile_definitions(fc-collect PRIVATE FC_COLLECT_VERSION="${PROJECT_VERSION}"
  _POSIX_THREAD_SAFE_FUNCTIONS)
target_compile_options(fc-collect PRIVATE
  "SHELL:-include ${CMAKE_CURRENT_SOURCE_DIR}/windows/posix_names.h")

# `check` and `capture --face` through fc-collect-facecheck.dll (LoadLibraryW, the same C entry
# points as on Linux) when the face check is built, else saying it is not.
if(TARGET FaceCheck)
  target_sources(fc-collect PRIVATE CheckCommand.cpp FaceGate.cpp FaceText.cpp FaceCheckPlugin.cpp
    windows/FaceCheckLibrary.cpp windows/FaceDetectorFile.cpp)
  target_link_libraries(fc-collect PRIVATE FaceCheckVerdict)
  add_dependencies(fc-collect facecheck_plugin)
  get_filename_component(fc_face_landmarks_name "${FC_FACE_LANDMARKS}" NAME)
  target_compile_definitions(fc-collect PRIVATE
    FC_FACECHECK_PLUGIN_NAME="$<TARGET_FILE_NAME:facecheck_plugin>"
    FC_FACECHECK_PACKAGE="FaceCheck component"
    FC_FACE_LANDMARKS_NAME="${fc_face_landmarks_name}")
else()
  target_sources(fc-collect PRIVATE NoFaceCheck.cpp)
endif()
