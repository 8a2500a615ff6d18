# The program's identity and its Debian package: every program reports PROJECT_VERSION with
# --version; `cmake --install` adds the desktop entry and the icon beside the programs and
# their assets; `cpack -G DEB` in the build makes trel_VERSION_ARCH.deb of the same install.
# Included at the end of the top-level CMakeLists.txt, once every program target exists.

foreach(_program trel trel-bundle trel-content-server trel-layout)
  if(TARGET ${_program})
    target_compile_definitions(${_program} PRIVATE TREL_VERSION="${PROJECT_VERSION}")
  endif()
endforeach()

if(TARGET trel)
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/trel.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/trel.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
endif()

set(CPACK_PACKAGE_NAME "trel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Trel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Children's stories, clips and games in three parks")
set(CPACK_PACKAGE_CONTACT "Trel maintainers <trel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
# Runtime libraries as dpkg-shlibdeps finds them in the programs (SDL2 and its image and mixer
# parts, libcurl, tinyxml2, minizip, zlib); without that tool, the same list by hand.
find_program(TREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libsdl2-2.0-0, libsdl2-image-2.0-0, libsdl2-mixer-2.0-0, libcurl4 | libcurl4t64, libtinyxml2-10 | libtinyxml2-9, libminizip1 | libminizip1t64, zlib1g")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mpv | vlc, xdg-utils")
set(CPACK_GENERATOR "DEB")
include(CPack)
