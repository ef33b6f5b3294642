# The component's tests in the Windows build, run under Wine (included from ../CMakeLists.txt,
# so paths are relative to tests/FaceCollection). The same test files as on Linux,
# except those with a Windows form here.
add_executable(fc_component_tests
  admission_test.cpp
  capture_test.cpp
  collection_test.cpp
  device_list_test.cpp
  exports_test.cpp
  snapshot_files_test.cpp
  startup_test.cpp
  video_capability_test.cpp)
target_link_libraries(fc_component_tests PRIVATE fc_test_support GTest::gmock_main)
gtest_discover_tests(fc_component_tests PROPERTIES LABELS "concurrency" ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)

add_executable(fc_operator_instance_tests operator_instance_test.cpp)
target_link_libraries(fc_operator_instance_tests PRIVATE
  FaceCollectionObjects usbcamsdk_control fc_temporary_directory GTest::gtest_main)
gtest_discover_tests(fc_operator_instance_tests PROPERTIES LABELS "concurrency" ENVIRONMENT USBCAMSDK_V4L2=0 DISCOVERY_TIMEOUT 120)

add_test(NAME FaceCollection.exported_symbols
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/check_exported_symbols_windows.sh
    ${CMAKE_OBJDUMP} $<TARGET_FILE:FaceCollection>)
set_tests_properties(FaceCollection.exported_symbols PROPERTIES LABELS "component")
