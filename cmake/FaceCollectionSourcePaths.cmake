# fc_relative_source_paths(DIR): the source file names that the targets of DIR and below compile
# in (__FILE__, in log records and assertion messages) are relative to the source tree, also
# when ccache (with CCACHE_BASEDIR, as scripts/setup.sh sets it) has turned the compiler's
# absolute paths into paths relative to the compiler's working directory: that directory's binary directory with Makefiles, the top
# binary directory with Ninja. The absolute form is mapped for every target by the caller. Of
# several matching maps the compiler takes the last, so the longer relative one comes last.
function(fc_relative_source_paths dir)
  get_property(binary_dir DIRECTORY ${dir} PROPERTY BINARY_DIR)
  file(RELATIVE_PATH from_top ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  file(RELATIVE_PATH from_here ${binary_dir} ${PROJECT_SOURCE_DIR})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      foreach(relative IN ITEMS ${from_top} ${from_here})
        string(REGEX REPLACE "/+$" "" relative "${relative}")
        if(NOT relative STREQUAL "" AND NOT IS_ABSOLUTE "${relative}")
          target_compile_options(${target} PRIVATE -fmacro-prefix-map=${relative}/=)
        endif()
      endforeach()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    fc_relative_source_paths(${subdirectory})
  endforeach()
endfunction()
