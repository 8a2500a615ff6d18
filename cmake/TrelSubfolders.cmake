# trel_add_subfolders([RECURSE]): adds every folder below the current one that has a
# CMakeLists.txt (with RECURSE at any depth), in name order, so a new program or test
# group needs no edit of its parent.
function(trel_add_subfolders)
  if("RECURSE" IN_LIST ARGN)
    file(GLOB_RECURSE _lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  else()
    file(GLOB _lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  endif()
  list(SORT _lists)
  foreach(f ${_lists})
    get_filename_component(d "${f}" DIRECTORY)
    add_subdirectory("${d}")
  endforeach()
endfunction()
