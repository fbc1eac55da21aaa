# Installing like any Linux program (GNU layout): the programs in bin/, the enhancement library in a
# private folder that only the viewer loads (found through its RUNPATH, relative to the executable so
# the tree can be staged with DESTDIR or moved under another prefix), the program data in
# share/ovrano-viewer/ (resources/), the desktop entry, icons and metainfo (resources/desktop.cmake),
# the manual pages; and a Debian package made from the same rules by CPack.
include(GNUInstallDirs)

set(OVRANO_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ovrano-viewer)
file(RELATIVE_PATH OVRANO_BIN_TO_PRIVATE_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/ovrano-viewer)

install(TARGETS TaviroDll LIBRARY DESTINATION ${OVRANO_PRIVATE_LIBDIR})
# The map's browser engine module, loaded by the viewer from the same private folder.
if(TARGET ovrano_mapbrowser)
  set_target_properties(ovrano_mapbrowser PROPERTIES INSTALL_RPATH "")  # needs only system libraries
  install(TARGETS ovrano_mapbrowser LIBRARY DESTINATION ${OVRANO_PRIVATE_LIBDIR})
endif()
foreach(program ovrano-viewer ovrano ovrano-av ovrano-make-card)
  if(NOT TARGET ${program})
    continue()
  endif()
  if(program STREQUAL "ovrano-viewer")
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${OVRANO_BIN_TO_PRIVATE_LIB}")
  else()
    # These load nothing of ours: no search path to carry.
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "")
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Manual pages, compressed as Debian installs them (man reads both).
find_program(OVRANO_GZIP gzip)
set(OVRANO_MAN_PAGES ovrano.1 ovrano-make-card.1)
if(OVRANO_BUILD_GUI)
  list(APPEND OVRANO_MAN_PAGES ovrano-viewer.1)
endif()
set(man_outputs)
foreach(page IN LISTS OVRANO_MAN_PAGES)
  set(src ${PROJECT_SOURCE_DIR}/man/${page})
  if(OVRANO_GZIP)
    set(out ${CMAKE_BINARY_DIR}/share/man/man1/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man1
      COMMAND ${OVRANO_GZIP} -9 -n -c ${src} > ${out}
      DEPENDS ${src}
      COMMENT "Compressing the manual page ${page}")
    list(APPEND man_outputs ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${src} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(man_outputs)
  add_custom_target(ovrano_man_pages ALL DEPENDS ${man_outputs})
endif()

# The map page's library is compiled into the viewer; its licence asks for the notice to travel with
# the binary, so it goes where Debian users look for it.
file(READ ${PROJECT_SOURCE_DIR}/resources/map/leaflet/LICENSE OVRANO_LEAFLET_LICENSE)
file(WRITE ${CMAKE_BINARY_DIR}/share/doc/ovrano-viewer/copyright
  "Ovrano Viewer Z7 ${PROJECT_VERSION}\n\n"
  "Third-party code in this package:\n\n"
  "Leaflet 1.9.4 (https://leafletjs.com), compiled into ovrano-viewer as the map page's library:\n\n"
  "${OVRANO_LEAFLET_LICENSE}")
install(FILES ${CMAKE_BINARY_DIR}/share/doc/ovrano-viewer/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ovrano-viewer)

# The Debian package: cpack -G DEB in the build folder.
set(OVRANO_PACKAGE_MAINTAINER "Ovrano Viewer Z7 maintainers <maintainers@ovrano.invalid>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_NAME ovrano-viewer)
set(CPACK_PACKAGE_VENDOR "Ovrano")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dash camera viewer with GPS map and G-sensor events")
set(CPACK_PACKAGE_DESCRIPTION "\
Ovrano Viewer Z7 plays the recordings of vehicle dash cameras. Pointed at a
camera's memory card it lists the clips of the normal and event folders and
plays the chosen clip with sound, front and rear camera in step. Beside the
video it shows the GPS position, speed and driven track on a map, and the
recorded event moment and G-sensor impacts as markers on the seek bar. It
offers seven speeds, single pictures, a magnifier that brightens dark
footage, JPEG capture, and backup and deletion of clips.
.
The package also carries the ovrano command-line tool (GPS tracks as GPX or
CSV, the card catalogue, headless playback) and ovrano-make-card, which
writes a sample card.")
set(CPACK_PACKAGE_CONTACT "${OVRANO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OVRANO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OVRANO_HOMEPAGE_URL}")
# Library dependencies come from dpkg-shlibdeps; the private library is ours and needs no package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${OVRANO_PRIVATE_LIBDIR})
# What dpkg-shlibdeps cannot see: the font that stands in for the themes' "MS Gothic", and Mesa's
# software OpenGL for machines without a GPU driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libgl1-mesa-dri")
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
