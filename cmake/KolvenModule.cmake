# kolven_module(<target> [DEPS <targets...>])
# One static library per source folder; sources are every .cpp/.h directly in the folder,
# so adding a file needs no CMake edit. Include root is src/.
function(kolven_module target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// no sources yet\n")
    endif()
    set(srcs ${stub})
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  kolven_unity(${target})
  kolven_pch(${target})
  kolven_code_sections(${target})
endfunction()

# Sources of one folder compile in batches: the state and model headers instantiate the same
# templates in every file, and a batch pays for that once. KOLVEN_UNITY=OFF compiles file by file.
option(KOLVEN_UNITY "Compile each folder's sources in batches" ON)
function(kolven_unity target)
  if(KOLVEN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# Shared precompiled headers, built once for libraries and once for executables
# (PIC and PIE objects cannot share one) and reused by every target.
function(kolven_pch target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM kolven_pch_exe)
  else()
    target_precompile_headers(${target} REUSE_FROM kolven_pch_lib)
  endif()
endfunction()

# Code that is compiled for a run of seconds (the tests, the gallery) skips the optimizer, which
# halves its compile time (at -O1 the code generator still takes nearly all of it); the libraries
# it runs keep the build type's optimization. Sanitizer builds keep theirs, for their reports.
function(kolven_unoptimized target)
  if(NOT KOLVEN_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# kolven_tests(<module-target> [GUI] [DEPS <extra...>])
# Every *_test.cpp in the current folder becomes one test executable <module>_tests;
# each GoogleTest case is a ctest test.
function(kolven_tests module)
  cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  set(exe ${module}_tests)
  add_executable(${exe} ${srcs})
  if(ARG_GUI)
    target_link_libraries(${exe} PRIVATE kolven_test_main_gui)
  else()
    target_link_libraries(${exe} PRIVATE kolven_test_main)
  endif()
  target_link_libraries(${exe} PRIVATE ${module} ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  kolven_unity(${exe})
  kolven_unoptimized(${exe})
  target_precompile_headers(${exe} REUSE_FROM kolven_pch_test)
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kolven_side_module(<target> SOURCES <files...> LIBS <libraries...>)
# A module beside the executable that the application loads when first needed (SideModule), so a
# start never maps what it links. It links the libraries it names alone (no library of ours: the
# application's state exists once, in the application) and exports only its entry. The tests and
# benchmarks run from folders of their own: the module stands beside them too, so they find it
# the way the application does.
function(kolven_side_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  # Every symbol resolves against what it links: nothing is taken from the executable. (A
  # sanitizer's runtime comes with the executable, so those builds leave its symbols open.)
  if(NOT KOLVEN_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  foreach(dir tests tests/journeys bench)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/${dir}
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR}/${dir}/$<TARGET_FILE_NAME:${target}>
      VERBATIM)
  endforeach()
endfunction()
