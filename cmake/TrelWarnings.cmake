# Warnings for our own targets; third-party headers come in as SYSTEM includes.
function(trel_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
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
endif()
