# trel_app: the screens (scenes/ and games/) and the application object; `trel` is the desktop
# entry. Included from Classes/CMakeLists.txt, so paths are relative to Classes/.
file(GLOB_RECURSE _app_sources CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/scenes/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/games/*.cpp")
add_library(trel_app STATIC ${_app_sources} "${CMAKE_CURRENT_SOURCE_DIR}/GameApp.cpp")
target_include_directories(trel_app PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/Classes")
target_link_libraries(trel_app PUBLIC trel_ui trel_app_bundles trel_system engine)
trel_target_warnings(trel_app)

add_executable(trel "${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/main/CommandLine.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/main/ScriptCommands.cpp")
set_target_properties(trel PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
target_link_libraries(trel PRIVATE trel_app trel_platform_desktop PkgConfig::TINYXML2)
trel_target_warnings(trel)

install(TARGETS trel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# assets/README.md is documentation (cmake/Packaging.cmake puts it with the others).
install(DIRECTORY "${TREL_ASSETS_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/trel/assets"
        PATTERN README.md EXCLUDE)

# The tools and the packed bundles are defined after Classes/ (tools/), so what depends on
# them waits for the end of the top-level directory: the build-tree trel reads assets/ and
# then the generated asset root; an installed one reads ../share/trel/assets beside itself,
# where both are installed together.
function(trel_app_finish)
  target_compile_definitions(trel PRIVATE
    TREL_BUILD_ASSETS_DIRS="${TREL_ASSETS_DIR}:${TREL_GENERATED_ASSETS_DIR}"
    TREL_INSTALL_ASSETS_REL="../${CMAKE_INSTALL_DATADIR}/trel/assets"
    TREL_INSTALL_SITE_REL="../${CMAKE_INSTALL_DATADIR}/trel/site"
    TREL_INSTALL_ICON_REL="../${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps/trel.png"
    TREL_BUILD_ICON="${CMAKE_SOURCE_DIR}/packaging/icons/256.png")
  add_dependencies(trel trel_site)
  install(DIRECTORY "${TREL_GENERATED_ASSETS_DIR}/"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/trel/assets")
  install(DIRECTORY "${TREL_SITE_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/trel/site")
  foreach(_tool trel-bundle trel-content-server trel-layout)
    if(TARGET ${_tool})
      install(TARGETS ${_tool} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" OPTIONAL)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL trel_app_finish)
