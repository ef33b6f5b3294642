# Debian packages through CPack (cpack -G DEB), named and split as Debian names libraries:
#   libfacecollection1     libFaceCollection.so.1 and the camera SDK it is linked against,
#                          libusbcamsdk.so.1 (one version, one package)
#   libfacecollection-dev  headers, unversioned library links, CMake package, FaceCollection.pc
#   facecollection-tools   fc-collect, usbcam-sim and the example devices files
#   facecollection-facecheck  fc-collect's face check (`check`, `capture --face`): the plug-in
#                          with OpenCV and dlib behind it and the model of libdlib-data; built only
#                          with the face check, and the tools work without it
# Dependencies on other packages come from dpkg-shlibdeps; those between the three packages are
# exact versions. Configure with -DCMAKE_INSTALL_PREFIX=/usr so that the libraries go to the
# multiarch directory and the programs need no run path (scripts/check-deb.sh does).
#
# The Windows build makes one ZIP archive instead (cpack -G ZIP): bin/ with the two DLLs and the
# tools, lib/ with the import libraries and the CMake package, include/ and share/, as a
# Windows client unpacks it anywhere.
set(CPACK_PACKAGE_NAME facecollection)
set(CPACK_PACKAGE_VENDOR "FaceCollection")
set(CPACK_PACKAGE_CONTACT "FaceCollection maintainers <maintainers@facecollection.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME FaceCollection-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
if(TARGET facecheck_plugin)
  list(APPEND CPACK_COMPONENTS_ALL FaceCheck)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The project's own libraries are found in the build tree; they belong to no installed package,
# so dpkg-shlibdeps skips them and the component dependencies below name them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src ${PROJECT_BINARY_DIR}/usbcamsdk)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libfacecollection${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "collect face pictures from USB cameras - shared libraries
libFaceCollection.so lets a video client list USB cameras, show a live preview,
take JPEG pictures and receive plug and unplug events through eight exports.
This package also holds libusbcamsdk.so, the camera SDK it is linked against,
which works over virtual cameras.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libfacecollection-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "collect face pictures from USB cameras - development files
The public header FaceCollection/FaceCollection.h, the camera SDK's C interface,
the CMake package (find_package(FaceCollection CONFIG), target
FaceCollection::FaceCollection) and the pkg-config file FaceCollection.pc.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME facecollection-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "collect face pictures from USB cameras - command-line tools
fc-collect lists the cameras, takes pictures and watches plug and unplug events;
usbcam-sim plugs virtual cameras into running processes and pulls them out.
Example devices files are in /usr/share/FaceCollection/examples; their format is
described in usbcamsdk-devices(5).
The face check of fc-collect check and capture --face is in facecollection-facecheck.")
if(TARGET facecheck_plugin)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS facecollection-facecheck)
endif()

# The plug-in's OpenCV and dlib libraries come from dpkg-shlibdeps; the landmark model it loads
# (libdlib-data's, read at run time) no library dependency names.
set(CPACK_DEBIAN_FACECHECK_PACKAGE_NAME facecollection-facecheck)
set(CPACK_DEBIAN_FACECHECK_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FACECHECK_PACKAGE_DEPENDS libdlib-data)
set(CPACK_COMPONENT_FACECHECK_DEPENDS Tools)
set(CPACK_COMPONENT_FACECHECK_DESCRIPTION
  "collect face pictures from USB cameras - face check
The face check of fc-collect check and capture --face: one face, large, sharp,
well lit and near the centre. fc-collect loads it only for those commands, so
that its other commands need no OpenCV library.")

include(CPack)
