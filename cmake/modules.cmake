# velmora_module(NAME SOURCES file... DEPS dep...): a static library of the
# named sources (relative to the calling folder, or absolute), with src/ as its
# include root. velmora_module(NAME HEADERS_ONLY DEPS dep...): a module of
# headers alone. A named source that does not exist, or a module that names
# neither, stops the configure step with its name.
set(VELMORA_MODULES "" CACHE INTERNAL "")
function(velmora_module name)
  cmake_parse_arguments(M "HEADERS_ONLY" "" "DEPS;SOURCES" ${ARGN})
  if(M_HEADERS_ONLY)
    if(M_SOURCES)
      message(FATAL_ERROR "module ${name}: HEADERS_ONLY with SOURCES")
    endif()
    add_library(velmora_${name} INTERFACE)
    target_include_directories(velmora_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(velmora_${name} INTERFACE ${M_DEPS})
  else()
    if(NOT M_SOURCES)
      message(FATAL_ERROR "module ${name}: no SOURCES named (a module of headers alone says HEADERS_ONLY)")
    endif()
    velmora_existing_sources(sources "module ${name}" ${M_SOURCES})
    add_library(velmora_${name} STATIC ${sources})
    target_include_directories(velmora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(velmora_${name} PUBLIC ${M_DEPS})
  endif()
  set(VELMORA_MODULES ${VELMORA_MODULES} velmora_${name} CACHE INTERNAL "")
  set(VELMORA_DEPS_velmora_${name} ${M_DEPS} CACHE INTERNAL "")
endfunction()

# The named files as absolute paths, each of which must exist: a deleted or
# misspelled file stops the configure step and names itself.
function(velmora_existing_sources out what)
  set(paths "")
  foreach(source ${ARGN})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${what}: no source ${path}")
    endif()
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Once every module is declared: a link to a module that no folder declares (a
# misspelled or removed module) stops the configure step.
function(velmora_check_module_links)
  foreach(module ${VELMORA_MODULES})
    foreach(dep ${VELMORA_DEPS_${module}})
      if(dep MATCHES "^velmora_" AND NOT TARGET ${dep})
        message(FATAL_ERROR "module ${module} links ${dep}, which no target names")
      endif()
    endforeach()
  endforeach()
endfunction()

# velmora_test(NAME SOURCES file... DEPS ...): one GoogleTest executable of the
# named sources, registered with CTest.
function(velmora_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "test ${name}: no SOURCES named")
  endif()
  velmora_existing_sources(sources "test ${name}" ${T_SOURCES})
  if(NOT VELMORA_END_TO_END_TESTS)
    # The cases that drive the command-line harness (and the fake game) are left
    # out; a test left with none keeps its target, which other folders name.
    list(FILTER sources EXCLUDE REGEX "/([a-z_]*harness[a-z_]*|end_to_end)_test\\.cpp$")
    if(NOT sources)
      set(sources ${VELMORA_NO_CASES_SOURCE})
    endif()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_DEPS} velmora_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELMORA_FIXTURES_DIR=${VELMORA_FIXTURES_DIR};VELMORA_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
