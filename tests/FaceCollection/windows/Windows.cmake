# The component's tests in the Windows build, run under Wine (included from ../CMakeLists.txt,
# so paths are relative to tests/FaceCollection). The same test files as on Linux,
# except those with a Windows form here.
fc_add_gtest(fc_component_tests MAIN gmock LABELS concurrency
  SOURCES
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
    video_capability_test.cpp
  LIBRARIES fc_test_support fc_private_to_user)

fc_add_gtest(fc_operator_instance_tests LABELS concurrency SOURCES operator_instance_test.cpp
  LIBRARIES FaceCollectionObjects usbcamsdk_control fc_temporary_directory)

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
# A mount inside the snapshot directory: a tmpfs mounted by a set-up test, taken away after.
set(fc_mount_fixture ${CMAKE_CURRENT_BINARY_DIR}/mount-fixture)
string(REPLACE "/" "\\\\" fc_mount_fixture_windows "Z:${fc_mount_fixture}")
fc_add_gtest(fc_snapshot_junction_tests MAIN gmock LABELS component
  SOURCES windows/snapshot_junctions_test.cpp windows/snapshot_purge_safety_test.cpp
  LIBRARIES fc_test_support fc_private_to_user
  COMPILE_DEFINITIONS FC_LINK_FIXTURE="${fc_link_fixture_windows}"
    FC_MOUNT_FIXTURE="${fc_mount_fixture_windows}"
  PROPERTIES FIXTURES_REQUIRED fc_link_fixture)
add_test(NAME FaceCollection.link_fixture
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_link_fixture.sh ${fc_link_fixture})
set_tests_properties(FaceCollection.link_fixture PROPERTIES FIXTURES_SETUP fc_link_fixture)
add_test(NAME FaceCollection.mount_fixture
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/mount_fixture.sh ${fc_mount_fixture})
add_test(NAME FaceCollection.mount_fixture_removal
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/mount_fixture.sh ${fc_mount_fixture} remove)
set_tests_properties(FaceCollection.mount_fixture PROPERTIES FIXTURES_SETUP fc_link_fixture)
set_tests_properties(FaceCollection.mount_fixture_removal PROPERTIES FIXTURES_CLEANUP fc_link_fixture)

# A client of the DLL through its import library: three captures, three valid JPEGs.
fc_add_gtest(fc_dll_client_tests LABELS component SOURCES windows/dll_client_test.cpp
  LIBRARIES FaceCollection fc_temporary_directory PkgConfig::TURBOJPEG)

# Unloading without a shut-down (Windows form of unload_test.cpp).
add_library(fc_unload_client MODULE windows/unload_client.cpp)
set_target_properties(fc_unload_client PROPERTIES PREFIX "")
target_link_libraries(fc_unload_client PRIVATE FaceCollection)
fc_add_gtest(fc_unload_tests LABELS component SOURCES windows/unload_test.cpp
  LIBRARIES usbcamsdk usbcamsdk_control fc_temporary_directory
  DEPENDS fc_unload_client)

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
fc_add_gtest(fc_host_log_tests MAIN gmock LABELS component SOURCES windows/host_log_test.cpp
  LIBRARIES FaceCollection usbcamsdk usbcamsdk_control fc_temporary_directory fc_private_to_user)

# The log file's size bound (Windows form of log_file_bound_test.cpp; a process of its own).
fc_add_gtest(fc_log_file_bound_tests LABELS component SOURCES windows/log_file_bound_test.cpp
  LIBRARIES FaceCollectionObjects fc_temporary_directory)

# A refused data directory named on standard error (a process of its own).
fc_add_gtest(fc_log_refusal_tests LABELS component SOURCES windows/log_refusal_test.cpp
  LIBRARIES FaceCollectionObjects fc_temporary_directory)

# Two client processes on one data directory (Windows form of two_processes_test.cpp).
add_executable(fc_capture_client capture_client.cpp)
target_link_libraries(fc_capture_client PRIVATE FaceCollection)
fc_add_gtest(fc_two_processes_tests LABELS component SOURCES windows/two_processes_test.cpp
  LIBRARIES fc_child_process fc_temporary_directory
  COMPILE_DEFINITIONS FC_CAPTURE_CLIENT="$<TARGET_FILE:fc_capture_client>"
  DEPENDS fc_capture_client)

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
