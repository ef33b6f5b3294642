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
  NoFaceCheck.cpp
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
