# Cross-building for 64-bit Windows from Debian with MinGW-w64 (the posix thread model, so that
# std::thread and std::mutex work). Tests run under Wine: scripts/test-windows.sh.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-posix.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FC_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FC_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${FC_MINGW_TRIPLET}-objdump)

# Only the MinGW sysroot, never the build machine's /usr/include or /usr/lib.
set(CMAKE_FIND_ROOT_PATH /usr/${FC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked statically, so that a program needs no MinGW DLL beside it
# and the libraries and their clients share one libstdc++.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and tools run under Wine: a prefix of the build tree's own, no debug channels, no
# display unless the test gives one (cmake/FaceCollectionWine.cmake writes the launcher).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
