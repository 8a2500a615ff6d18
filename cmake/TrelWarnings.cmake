# Warnings for our own targets; third-party headers come in as SYSTEM includes. A local that
# hides another local is GCC's -Wshadow=local; clang has no warning for that alone (its -Wshadow
# also flags a parameter named like a field), so a clang build leaves it to GCC's.
function(trel_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    $<$<NOT:$<CXX_COMPILER_ID:Clang>>:-Wshadow=local>
    -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
  if(TREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TREL_SANITIZE)
  string(REPLACE "," ";" _san "${TREL_SANITIZE}")
  string(REPLACE ";" "," _san "${_san}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
  if(TREL_SANITIZE MATCHES "address")
    # Every program keeps the libraries it loaded at run time until it ends (cmake/sanitizers/
    # KeepModulesLoaded.c says why); built here, without the sanitizer, and linked into every
    # executable, which exports it to the libraries that unload modules. Editing the source
    # configures again, so the object is rebuilt.
    set(_keep "${CMAKE_BINARY_DIR}/sanitizers/KeepModulesLoaded.o")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/cmake/sanitizers/KeepModulesLoaded.c")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/sanitizers")
    execute_process(
      COMMAND "${CMAKE_C_COMPILER}" -c -O2 -fPIC
              "${CMAKE_SOURCE_DIR}/cmake/sanitizers/KeepModulesLoaded.c" -o "${_keep}"
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "could not build ${_keep}")
    endif()
    set(_exe "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
    add_link_options("$<${_exe}:${_keep}>" "$<${_exe}:LINKER:--export-dynamic-symbol=dlclose>"
                     "$<${_exe}:LINKER:--export-dynamic-symbol=__asan_default_options>")
  endif()
endif()
