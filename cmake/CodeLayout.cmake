# Code layout of the application library.
# The page cache hands a process whole large folios of a library, so the resident code of an
# idle start is set by how spread the code it runs is, not by how much of it runs. Every function
# and datum of the product libraries gets a section of its own, and the application library is
# linked with lld in the order of src/app/startup_order.txt (the functions a start runs, written by
# bench/startup/make_startup_order.sh): the start's code sits together at the front of the text.
# A stale list only costs locality (lld ignores names it does not find); without lld 16 the
# library links as before, in object order. Sanitizer builds keep the default layout.
# The type names go to a section of their own after the read-only data (cmake/type_names.ld).
option(KOLVEN_CODE_LAYOUT "Link the application library in start-up order" ON)
set(KOLVEN_LAYOUT_ACTIVE OFF)
if(KOLVEN_CODE_LAYOUT AND NOT KOLVEN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  find_program(KOLVEN_LLD NAMES ld.lld-16 ld.lld-17 ld.lld-18)
  if(KOLVEN_LLD)
    set(KOLVEN_LAYOUT_ACTIVE ON)
  else()
    message(STATUS "ld.lld-16 not found: the application library links in object order")
  endif()
endif()

# Sections per function and datum for the objects that end up in the application library.
function(kolven_code_sections target)
  if(KOLVEN_LAYOUT_ACTIVE)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# The ordered link: start-up functions first, unreferenced sections dropped, type names apart.
function(kolven_ordered_link target order_file)
  if(KOLVEN_LAYOUT_ACTIVE)
    set(type_names ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/type_names.ld)
    target_link_options(${target} PRIVATE --ld-path=${KOLVEN_LLD}
      -Wl,--symbol-ordering-file=${order_file} -Wl,--no-warn-symbol-ordering -Wl,--gc-sections
      -Wl,-T,${type_names})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order_file} ${type_names})
  endif()
endfunction()
