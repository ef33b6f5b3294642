# The component's tests in the Windows build, run under Wine (included from ../CMakeLists.txt,
# so paths are relative to tests/FaceCollection). The same test files as on Linux,
# except those with a Windows form here.
add_executable(fc_component_tests
  admission_test.cpp
  capture_test.cpp
  collection_test.cpp
  windows/code_page_paths_test.cpp
  windows/data_directory_test.cpp
  device_list_test.cpp
  exports_test.cpp
  log_text_test.cpp
  snapshot_files_test.cpp
  startup_test.cpp
  video_capability_test.cpp)
target_link_libraries(fc_component_tests PRIVATE fc_test_support fc_private_to_user GTest::gmock_main)
fc_discover_tests(fc_component_tests PROPERTIES LABELS "concurrency" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

add_executable(fc_operator_instance_tests operator_instance_test.cpp)
target_link_libraries(fc_operator_instance_tests PRIVATE
  FaceCollectionObjects usbcamsdk_control fc_temporary_directory GTest::gtest_main)
fc_discover_tests(fc_operator_instance_tests PROPERTIES LABELS "concurrency" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

add_test(NAME FaceCollection.exported_symbols
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/check_exported_symbols_windows.sh
    ${CMAKE_OBJDUMP} $<TARGET_FILE:FaceCollection>)
set_tests_properties(FaceCollection.exported_symbols PROPERTIES LABELS "component")

# The purge and junctions (Windows form of snapshot_links_test.cpp), the purge against a
# hostile tree (Windows form of snapshot_purge_safety_test.cpp). Where Windows programs
# cannot make junctions (Wine), the links come from a tree that the set-up test makes on the
# host, seen from Wine through drive Z:.
set(fc_link_fixture ${CMAKE_CURRENT_BINARY_DIR}/link-fixture)
string(REPLACE "/" "\\\\" fc_link_fixture_windows "Z:${fc_link_fixture}")
add_executable(fc_snapshot_junction_tests windows/snapshot_junctions_test.cpp
  windows/snapshot_purge_safety_test.cpp)
target_link_libraries(fc_snapshot_junction_tests PRIVATE fc_test_support fc_private_to_user
  GTest::gmock_main)
target_compile_definitions(fc_snapshot_junction_tests PRIVATE
  FC_LINK_FIXTURE="${fc_link_fixture_windows}")
add_test(NAME FaceCollection.link_fixture
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_link_fixture.sh ${fc_link_fixture})
set_tests_properties(FaceCollection.link_fixture PROPERTIES FIXTURES_SETUP fc_link_fixture)
# A mount inside the snapshot directory: a tmpfs mounted by a set-up test, taken away after.
set(fc_mount_fixture ${CMAKE_CURRENT_BINARY_DIR}/mount-fixture)
string(REPLACE "/" "\\\\" fc_mount_fixture_windows "Z:${fc_mount_fixture}")
target_compile_definitions(fc_snapshot_junction_tests PRIVATE
  FC_MOUNT_FIXTURE="${fc_mount_fixture_windows}")
add_test(NAME FaceCollection.mount_fixture
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/mount_fixture.sh ${fc_mount_fixture})
add_test(NAME FaceCollection.mount_fixture_removal
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/mount_fixture.sh ${fc_mount_fixture} remove)
set_tests_properties(FaceCollection.mount_fixture PROPERTIES FIXTURES_SETUP fc_link_fixture)
set_tests_properties(FaceCollection.mount_fixture_removal PROPERTIES FIXTURES_CLEANUP fc_link_fixture)
fc_discover_tests(fc_snapshot_junction_tests PROPERTIES LABELS "component"
  ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 FIXTURES_REQUIRED fc_link_fixture DISCOVERY_TIMEOUT 120)

# A client of the DLL through its import library: three captures, three valid JPEGs.
add_executable(fc_dll_client_tests windows/dll_client_test.cpp)
target_link_libraries(fc_dll_client_tests PRIVATE
  FaceCollection fc_temporary_directory PkgConfig::TURBOJPEG GTest::gtest_main)
fc_discover_tests(fc_dll_client_tests PROPERTIES LABELS "component" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# Unloading without a shut-down (Windows form of unload_test.cpp).
add_library(fc_unload_client MODULE windows/unload_client.cpp)
set_target_properties(fc_unload_client PROPERTIES PREFIX "")
target_link_libraries(fc_unload_client PRIVATE FaceCollection)
add_executable(fc_unload_tests windows/unload_test.cpp)
target_link_libraries(fc_unload_tests PRIVATE
  usbcamsdk usbcamsdk_control fc_temporary_directory GTest::gtest_main)
add_dependencies(fc_unload_tests fc_unload_client)
fc_discover_tests(fc_unload_tests PROPERTIES LABELS "component" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# The live preview into a Win32 window (Windows form of live_preview_test.cpp), on Xvfb with a
# Wine prefix of its own (Wine's desktop belongs to the prefix's server).
add_executable(fc_live_preview_tests windows/live_preview_test.cpp)
target_link_libraries(fc_live_preview_tests PRIVATE fc_window_shot
  fc_test_support PkgConfig::TURBOJPEG GTest::gmock_main gdi32 user32)
add_test(NAME LivePreviewTest.CollectionShowsTheSceneInTheClientsWindow
  COMMAND xvfb-run -a env FC_WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-x11
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc_live_preview_tests>)
set_tests_properties(LivePreviewTest.CollectionShowsTheSceneInTheClientsWindow PROPERTIES
  LABELS "x11" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0)

# The log writer's file (a process of its own: the file is opened once per process).
add_executable(fc_host_log_tests windows/host_log_test.cpp)
target_link_libraries(fc_host_log_tests PRIVATE
  FaceCollection usbcamsdk usbcamsdk_control fc_temporary_directory fc_private_to_user
  GTest::gmock_main)
fc_discover_tests(fc_host_log_tests PROPERTIES LABELS "component" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# The log file's size bound (Windows form of log_file_bound_test.cpp; a process of its own).
add_executable(fc_log_file_bound_tests windows/log_file_bound_test.cpp)
target_link_libraries(fc_log_file_bound_tests PRIVATE
  FaceCollectionObjects fc_temporary_directory GTest::gtest_main)
fc_discover_tests(fc_log_file_bound_tests PROPERTIES LABELS "component" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# A refused data directory named on standard error (a process of its own).
add_executable(fc_log_refusal_tests windows/log_refusal_test.cpp)
target_link_libraries(fc_log_refusal_tests PRIVATE
  FaceCollectionObjects fc_temporary_directory GTest::gtest_main)
fc_discover_tests(fc_log_refusal_tests PROPERTIES LABELS "component" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# Two client processes on one data directory (Windows form of two_processes_test.cpp).
add_executable(fc_capture_client capture_client.cpp)
target_link_libraries(fc_capture_client PRIVATE FaceCollection)
add_executable(fc_two_processes_tests windows/two_processes_test.cpp)
target_link_libraries(fc_two_processes_tests PRIVATE
  fc_child_process fc_temporary_directory GTest::gtest_main)
target_compile_definitions(fc_two_processes_tests PRIVATE
  FC_CAPTURE_CLIENT="$<TARGET_FILE:fc_capture_client>")
add_dependencies(fc_two_processes_tests fc_capture_client)
fc_discover_tests(fc_two_processes_tests PROPERTIES LABELS "component" ENVIRONMENT USBCAMSDK_V4L2=0 ENVIRONMENT_MODIFICATION USBCAMSDK_DSHOW=set:0 DISCOVERY_TIMEOUT 120)

# Long names in the snapshot directory, under a Latin-1 host locale of the build tree's own
# (made by a set-up test with localedef): the host file system then takes a name of 255 "ü",
# which is 510 bytes in UTF-8.
set(fc_latin1_locale ${CMAKE_CURRENT_BINARY_DIR}/latin1-locale)
add_test(NAME FaceCollection.latin1_locale
  COMMAND bash -c "mkdir -p \"$1\" && localedef -i en_US -f ISO-8859-1 \"$1/en_US.ISO-8859-1\""
    latin1_locale ${fc_latin1_locale})
set_tests_properties(FaceCollection.latin1_locale PROPERTIES FIXTURES_SETUP fc_latin1_locale)
add_executable(fc_snapshot_long_name_tests windows/snapshot_long_names_test.cpp)
target_link_libraries(fc_snapshot_long_name_tests PRIVATE fc_test_support GTest::gmock_main)
add_test(NAME SnapshotLongNamesTest.EntryIsPurged
  COMMAND env LC_ALL=en_US.ISO-8859-1 LOCPATH=${fc_latin1_locale}
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fc_snapshot_long_name_tests>)
set_tests_properties(SnapshotLongNamesTest.EntryIsPurged PROPERTIES LABELS "component"
  ENVIRONMENT "USBCAMSDK_V4L2=0;USBCAMSDK_DSHOW=0" FIXTURES_REQUIRED fc_latin1_locale)
