# The program's identity and its Debian package: every program reports PROJECT_VERSION with
# --version; `cmake --install` adds the desktop entry, the icons, the AppStream metainfo, the
# manual pages (made from each program's --help by help2man) and the documents beside the
# programs and their assets; `cpack -G DEB` in the build makes trel_VERSION_ARCH.deb of the
# same install. Neither builds anything but the app and its tools: the install step packages
# the build that exists (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY), and cpack first builds exactly
# the installed targets. Included at the end of the top-level CMakeLists.txt, once every
# program target exists.

set(TREL_PROGRAMS trel trel-bundle trel-content-server trel-layout)
# trel_app: the parents' page shows the version.
foreach(_program ${TREL_PROGRAMS} trel_app)
  if(TARGET ${_program})
    target_compile_definitions(${_program} PRIVATE TREL_VERSION="${PROJECT_VERSION}")
  endif()
endforeach()

# One version everywhere: the Debian changelog and the metainfo name the project's.
file(STRINGS "${CMAKE_SOURCE_DIR}/packaging/changelog" _changelog_top LIMIT_COUNT 1)
file(STRINGS "${CMAKE_SOURCE_DIR}/packaging/com.example.trel.metainfo.xml" _release REGEX "<release ")
if(NOT _changelog_top MATCHES "^trel \\(${PROJECT_VERSION}\\) " OR
   NOT _release MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/changelog and packaging/com.example.trel.metainfo.xml must name "
                      "version ${PROJECT_VERSION} (the project's)")
endif()

set(TREL_PACKAGE_MAINTAINER "Trel maintainers <maintainers@trel.example.com>" CACHE STRING
    "The Maintainer field of the Debian package: the name and address of whoever builds it")

set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(_doc "${CMAKE_INSTALL_DATADIR}/doc/trel")
if(TARGET trel)
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/trel.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/trel.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  foreach(_size 48 128 256)
    install(FILES "${CMAKE_SOURCE_DIR}/packaging/icons/${_size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps"
            RENAME trel.png)
  endforeach()
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/com.example.trel.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION "${_doc}")
  install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION "${_doc}")
  install(FILES "${CMAKE_SOURCE_DIR}/assets/README.md" DESTINATION "${_doc}" RENAME assets.md)
  if(EXISTS "${CMAKE_SOURCE_DIR}/tools/bundle/README.md")
    install(FILES "${CMAKE_SOURCE_DIR}/tools/bundle/README.md" DESTINATION "${_doc}"
            RENAME bundles.md)
  endif()
  # The Debian changelog, compressed as the policy wants (gzip -n: no name or time inside).
  set(_changelog "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
  add_custom_command(OUTPUT "${_changelog}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
    COMMAND sh -c "gzip -9n < '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${_changelog}'"
    DEPENDS "${CMAKE_SOURCE_DIR}/packaging/changelog" VERBATIM)
  set(_packaging_outputs "${_changelog}")
  install(FILES "${_changelog}" DESTINATION "${_doc}")

  # Manual pages from --help and --version, one per program.
  find_program(TREL_HELP2MAN help2man)
  set(_what_trel "children's stories, clips and games in three parks")
  set(_what_trel-bundle "packs media bundles and writes bundle indexes and content sites")
  set(_what_trel-content-server "serves a content site to trel on 127.0.0.1")
  set(_what_trel-layout "renders one layout file of trel to a picture, or prints its error")
  foreach(_program ${TREL_PROGRAMS})
    if(NOT TARGET ${_program})
      continue()
    endif()
    if(NOT TREL_HELP2MAN)
      message(STATUS "help2man not found: no manual page for ${_program} (scripts/setup installs it)")
      continue()
    endif()
    set(_page "${CMAKE_BINARY_DIR}/packaging/man/${_program}.1.gz")
    add_custom_command(OUTPUT "${_page}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging/man"
      COMMAND sh -c "'${TREL_HELP2MAN}' --no-info --no-discard-stderr --section 1 --name \"$1\" \"$2\" | gzip -9n > \"$3\"" sh
              "${_what_${_program}}" "$<TARGET_FILE:${_program}>" "${_page}"
      DEPENDS ${_program} VERBATIM)
    list(APPEND _packaging_outputs "${_page}")
    install(FILES "${_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" OPTIONAL)
  endforeach()
  add_custom_target(trel_packaging ALL DEPENDS ${_packaging_outputs})
endif()

# What cpack builds before it installs: the programs and what they install, nothing else.
set(_installed_targets)
foreach(_target ${TREL_PROGRAMS} trel_site trel_packaging)
  if(TARGET ${_target})
    list(APPEND _installed_targets --target ${_target})
  endif()
endforeach()
list(JOIN _installed_targets " " _installed_targets_text)

set(CPACK_PACKAGE_NAME "trel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Trel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "children's stories, clips and games in three parks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trel is a playful place for young children: animated stories, short clips
and nine games in three parks. The music park has a keytar, drums, a
xylophone, a tuba and an accordion that play real notes; the colours park
lets children paint and draw; the puppet park has tic-tac-toe for two and a
whack-a-puppet game.
.
Stories and clips come from the site installed with the package, or from a
content server set in the user's configuration, and are kept within a fixed
amount of disk space so that they play again without a connection. Buttons
that lead outside the app are behind a small test for grown-ups.
.
The package also has the tools for content authors: trel-bundle (packs
media bundles and sites), trel-content-server (serves a site on 127.0.0.1)
and trel-layout (renders one layout file).")
set(CPACK_PACKAGE_CONTACT "${TREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://trel.example.com")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_INSTALL_COMMANDS "${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} ${_installed_targets_text}")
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
