# What the Windows build (MinGW-w64, cmake/toolchains/mingw-w64-posix.cmake) uses in place of
# the Debian development packages, under the same target names as the Linux build:
#   Boost::thread            Boost's mutex, header-only (its Win32 implementation)
#   nlohmann_json::...       header-only
#   PkgConfig::TURBOJPEG     libjpeg-turbo, cross-built from the Debian source package
# Boost and nlohmann come from the build machine's headers through a directory that holds only
# links to them: the whole /usr/include would put glibc's headers before MinGW's.
find_package(Threads REQUIRED)

set(FC_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${FC_HOST_HEADERS})
foreach(dir IN ITEMS boost nlohmann)
  if(NOT EXISTS ${FC_HOST_HEADERS}/${dir})
    if(NOT EXISTS /usr/include/${dir})
      message(FATAL_ERROR "/usr/include/${dir} is missing (install the Debian development package)")
    endif()
    file(CREATE_LINK /usr/include/${dir} ${FC_HOST_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(Boost::thread INTERFACE IMPORTED)
target_include_directories(Boost::thread SYSTEM INTERFACE ${FC_HOST_HEADERS})
target_compile_definitions(Boost::thread INTERFACE BOOST_ALL_NO_LIB)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${FC_HOST_HEADERS})

# libjpeg-turbo: FC_TURBOJPEG_ROOT names an install prefix (scripts/test-windows.sh builds one
# from the Debian source package into the build tree).
set(FC_TURBOJPEG_ROOT "" CACHE PATH "libjpeg-turbo cross-built for Windows (install prefix)")
find_library(FC_TURBOJPEG_LIBRARY NAMES libturbojpeg.a turbojpeg
  PATHS ${FC_TURBOJPEG_ROOT}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(FC_TURBOJPEG_INCLUDE turbojpeg.h
  PATHS ${FC_TURBOJPEG_ROOT}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT FC_TURBOJPEG_LIBRARY OR NOT FC_TURBOJPEG_INCLUDE)
  message(FATAL_ERROR "libjpeg-turbo for Windows not found: set FC_TURBOJPEG_ROOT")
endif()
add_library(PkgConfig::TURBOJPEG STATIC IMPORTED)
set_target_properties(PkgConfig::TURBOJPEG PROPERTIES IMPORTED_LOCATION ${FC_TURBOJPEG_LIBRARY})
target_include_directories(PkgConfig::TURBOJPEG INTERFACE ${FC_TURBOJPEG_INCLUDE})

# Programs and DLLs in one folder, so that a test or a tool finds the DLLs it loads (Windows
# looks beside the program first).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# libjpeg-turbo's licence texts, which a binary that links it statically must carry: from the
# prefix's share/doc/libjpeg-turbo/ (its own install puts them there; scripts/test-windows.sh
# copies them in).
set(FC_TURBOJPEG_NOTICES "")
foreach(notice IN ITEMS LICENSE.md README.ijg)
  if(EXISTS ${FC_TURBOJPEG_ROOT}/share/doc/libjpeg-turbo/${notice})
    list(APPEND FC_TURBOJPEG_NOTICES ${FC_TURBOJPEG_ROOT}/share/doc/libjpeg-turbo/${notice})
  endif()
endforeach()
if(NOT FC_TURBOJPEG_NOTICES)
  message(WARNING "libjpeg-turbo's LICENSE.md and README.ijg are not in "
    "${FC_TURBOJPEG_ROOT}/share/doc/libjpeg-turbo: the install will lack them")
endif()

# The face check's libraries: FC_DLIB_ROOT and FC_LIBPNG_ROOT name install prefixes that
# scripts/test-windows.sh builds from the Debian source packages (dlib: its headers, the two
# compiled sources the check links and config.h; libpng: static, with the MinGW zlib). Without
# them the build has no face check, and fc-collect.exe says so.
set(FC_DLIB_ROOT "" CACHE PATH "dlib cross-built for Windows (install prefix)")
set(FC_LIBPNG_ROOT "" CACHE PATH "libpng cross-built for Windows (install prefix)")
find_library(FC_DLIB_LIBRARY NAMES libdlib.a
  PATHS ${FC_DLIB_ROOT}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(FC_DLIB_INCLUDE dlib/config.h
  PATHS ${FC_DLIB_ROOT} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(FC_PNG_LIBRARY NAMES libpng16.a
  PATHS ${FC_LIBPNG_ROOT}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(FC_PNG_INCLUDE png.h
  PATHS ${FC_LIBPNG_ROOT}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(FC_ZLIB_LIBRARY NAMES libz.a)
if(FC_DLIB_LIBRARY AND FC_DLIB_INCLUDE AND FC_PNG_LIBRARY AND FC_PNG_INCLUDE AND FC_ZLIB_LIBRARY)
  add_library(dlib::dlib STATIC IMPORTED)
  set_target_properties(dlib::dlib PROPERTIES IMPORTED_LOCATION ${FC_DLIB_LIBRARY})
  target_include_directories(dlib::dlib INTERFACE ${FC_DLIB_INCLUDE})
  add_library(PkgConfig::FACECHECK_PNG STATIC IMPORTED)
  set_target_properties(PkgConfig::FACECHECK_PNG PROPERTIES IMPORTED_LOCATION ${FC_PNG_LIBRARY})
  target_include_directories(PkgConfig::FACECHECK_PNG INTERFACE ${FC_PNG_INCLUDE})
  target_link_libraries(PkgConfig::FACECHECK_PNG INTERFACE ${FC_ZLIB_LIBRARY})
  # The licence texts that a binary linking them statically carries.
  set(FC_FACECHECK_NOTICES)
  foreach(notice IN ITEMS ${FC_DLIB_ROOT}/share/doc/dlib ${FC_LIBPNG_ROOT}/share/doc/libpng
                          ${FC_LIBPNG_ROOT}/share/doc/zlib)
    if(EXISTS ${notice})
      list(APPEND FC_FACECHECK_NOTICES ${notice})
    else()
      message(WARNING "${notice} is missing: the install will lack its licence texts")
    endif()
  endforeach()
endif()
