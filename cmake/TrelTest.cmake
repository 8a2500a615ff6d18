find_package(GTest REQUIRED)
include(GoogleTest)

# trel_add_test(NAME LABEL SOURCES... LIBS...)
# One GoogleTest program; every test in it carries the CTest label (its subsystem).
function(trel_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  # A renamed or missing source stops the configuration: a test program is never left out.
  foreach(src ${T_SOURCES})
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    if(NOT EXISTS "${src}")
      message(FATAL_ERROR "trel_add_test: ${name} names ${src}, which does not exist")
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES})
  trel_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endfunction()
