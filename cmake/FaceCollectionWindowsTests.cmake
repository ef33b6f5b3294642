# GoogleTest and GoogleMock for the Windows build, cross-built from the sources of the Debian
# package googletest (/usr/src/googletest); its build names them GTest::gtest, GTest::gmock_main...
set(FC_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${FC_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
