# fc_enable_warnings(DIR): compiles every target defined in DIR and below with -Wall -Wextra,
# and with -Werror when FC_WERROR is on. The options go on each target, so that a project that
# embeds this one with add_subdirectory() keeps its own flags; walking the directories means a
# new test or tool gets the same warnings without a line of its own.
function(fc_enable_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${FC_WERROR}>:-Werror>)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    fc_enable_warnings(${subdirectory})
  endforeach()
endfunction()
