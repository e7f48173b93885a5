# The order of the application library's search list.
# The loader looks every symbol of the library, and of each library it brings, up object by
# object: the launcher's few, then the library's own list, its named dependencies first and theirs
# after, breadth first. kolven_lookup_order names libraries of that list, already loaded through
# the toolkit and the others, as dependencies of the target in the order given, so the ones most
# lookups end in are passed first; a library not among the dependencies here is left out, so
# nothing more is loaded. Names are sonames without their version; where two of them define
# the same symbol, keep them in the order the dependencies have them.
function(kolven_lookup_order target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FROM;ORDER")
  set(paths)
  set(resolved)
  foreach(dependency IN LISTS arg_FROM)
    get_target_property(location ${dependency} LOCATION)
    if(location)
      list(APPEND paths ${location})
      get_filename_component(file ${location} NAME)
      list(APPEND resolved "${file} => ${location}")
    endif()
  endforeach()
  find_program(KOLVEN_LDD ldd)
  if(NOT KOLVEN_LDD OR NOT paths)
    return()
  endif()
  execute_process(COMMAND ${KOLVEN_LDD} ${paths} OUTPUT_VARIABLE listed ERROR_QUIET)
  string(REGEX MATCHALL "[^\n\t ]+ => /[^\n\t ]+" found "${listed}")
  list(APPEND resolved ${found})
  set(ordered)
  foreach(name IN LISTS arg_ORDER)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${name}")
    foreach(entry IN LISTS resolved)
      if(entry MATCHES "^${pattern}(\\.[0-9]+)* => (.+)$")
        list(APPEND ordered ${CMAKE_MATCH_2})
        break()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES ordered)
  if(ordered)
    # SHELL: keeps the options apart from the same ones given before (CMake folds repeats).
    target_link_options(${target} PRIVATE "SHELL:-Wl,--no-as-needed" ${ordered} "SHELL:-Wl,--as-needed")
  endif()
endfunction()
