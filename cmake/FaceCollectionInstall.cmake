# Install rules: the two libraries with their SONAMEs, the public headers, the tools, the
# example devices files, the CMake package (FaceCollectionConfig.cmake, its version file and the
# exported targets) and FaceCollection.pc. Components: Runtime (the shared libraries), Development
# (headers, unversioned library links, CMake package, pkg-config file), Tools (fc-collect,
# usbcam-sim and the examples), FaceCheck (fc-collect's face check plug-in, with dlib behind
# it, in the library directory's FaceCollection/ folder; on Windows in bin/ with its model).
include(CMakePackageConfigHelpers)

set(FC_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/FaceCollection)

# Installed programs find the installed libraries through a run path relative to themselves, so
# that a tree installed under any prefix works without LD_LIBRARY_PATH; in a system library
# directory none is needed. On Windows the DLLs go beside the programs (bin/), where Windows
# looks first, and the import libraries to lib/.
if(NOT WIN32)
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" fc_system_libdir)
  if(fc_system_libdir EQUAL -1)
    file(RELATIVE_PATH fc_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(fc-collect PROPERTIES INSTALL_RPATH "$ORIGIN/${fc_bin_to_lib}")
    set_target_properties(FaceCollection PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endif()

install(TARGETS FaceCollection usbcamsdk EXPORT FaceCollectionTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/include/FaceCollection/FaceCollection.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/FaceCollection COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/usbcamsdk/include/usbcamsdk/USBCamSDK.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/usbcamsdk COMPONENT Development)

foreach(tool IN ITEMS fc-collect usbcam-sim)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  endif()
endforeach()
if(TARGET facecheck_plugin AND WIN32)
  # A Windows install is one folder: the DLL and the landmark model (libdlib-data's file) beside
  # fc-collect.exe, with the licence texts of what the DLL links statically (dlib, whose Debian
  # copyright file also covers the model, libpng and zlib).
  install(TARGETS facecheck_plugin LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT FaceCheck)
  install(FILES ${FC_FACE_LANDMARKS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT FaceCheck)
  install(DIRECTORY ${FC_FACECHECK_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT FaceCheck)
elseif(TARGET facecheck_plugin)
  install(TARGETS facecheck_plugin
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/FaceCollection COMPONENT FaceCheck)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/usbcamsdk/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/FaceCollection/examples COMPONENT Tools
  FILES_MATCHING PATTERN "*.json")

# The format of the devices and camera files (section 5), beside the tools' pages; on Windows
# the same text is in usbcamsdk/README.md. The notices of the code that the binaries carry go
# with the libraries.
if(NOT WIN32)
  set(FC_EXAMPLES_DIR ${CMAKE_INSTALL_FULL_DATADIR}/FaceCollection/examples)
  configure_file(${PROJECT_SOURCE_DIR}/usbcamsdk/doc/usbcamsdk-devices.5.in
    ${PROJECT_BINARY_DIR}/usbcamsdk-devices.5 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/usbcamsdk-devices.5
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT Tools)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
if(WIN32 AND FC_TURBOJPEG_NOTICES)
  install(FILES ${FC_TURBOJPEG_NOTICES}
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/libjpeg-turbo COMPONENT Runtime)
endif()

install(EXPORT FaceCollectionTargets NAMESPACE FaceCollection::
  DESTINATION ${FC_CMAKE_PACKAGE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/FaceCollectionConfig.cmake.in
  ${PROJECT_BINARY_DIR}/FaceCollectionConfig.cmake INSTALL_DESTINATION ${FC_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/FaceCollectionConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/FaceCollectionConfig.cmake
  ${PROJECT_BINARY_DIR}/FaceCollectionConfigVersion.cmake
  DESTINATION ${FC_CMAKE_PACKAGE_DIR} COMPONENT Development)
# The build tree is a package too (find_package with FaceCollection_DIR=<build dir>).
export(EXPORT FaceCollectionTargets NAMESPACE FaceCollection::
  FILE ${PROJECT_BINARY_DIR}/FaceCollectionTargets.cmake)

# FaceCollection.pc names the prefix given at install time (cmake --install --prefix, or the
# package's /usr), so it is written while installing, not while configuring.
set(fc_pc_file ${PROJECT_BINARY_DIR}/pkgconfig/FaceCollection.pc)
foreach(kind IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(fc_pc_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(fc_pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
# On Windows the tree (or the ZIP, which cpack stages in a folder of its own) is unpacked
# anywhere: there the prefix is found from the .pc file's own place, lib/pkgconfig.
if(WIN32)
  set(fc_pc_prefix_code "set(FC_PC_PREFIX [[\${pcfiledir}/../..]])")
else()
  set(fc_pc_prefix_code "set(FC_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")")
endif()
install(CODE "
  ${fc_pc_prefix_code}
  set(FC_PC_LIBDIR [[${fc_pc_LIBDIR}]])
  set(FC_PC_INCLUDEDIR [[${fc_pc_INCLUDEDIR}]])
  set(PROJECT_VERSION ${PROJECT_VERSION})
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/FaceCollection.pc.in]] [[${fc_pc_file}]] @ONLY)
" COMPONENT Development)
install(FILES ${fc_pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
