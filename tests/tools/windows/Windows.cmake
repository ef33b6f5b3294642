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
