# Installation and the Debian package. Programs go to bin/, the shared libraries
# they load (quorrel and the platform layer) to lib/, found through the run path
# $ORIGIN/../lib; everything the build puts under share/ (help, the shipped
# settings and forms, the desktop entry and icon) goes to share/.

# Every program and shared library of the product folders, tests and benchmarks excepted.
function(tarnwick_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    if(NOT sub MATCHES "/tests$")
      tarnwick_collect_targets(${sub} more)
      list(APPEND targets ${more})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(TARNWICK_INSTALLED_TARGETS)
foreach(folder platform control app)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
    tarnwick_collect_targets(${CMAKE_SOURCE_DIR}/${folder} found)
    foreach(t ${found})
      get_target_property(kind ${t} TYPE)
      if((kind STREQUAL "EXECUTABLE" OR kind STREQUAL "SHARED_LIBRARY") AND NOT t MATCHES "_(bench|test)$")
        list(APPEND TARNWICK_INSTALLED_TARGETS ${t})
      endif()
    endforeach()
  endif()
endforeach()
install(TARGETS ${TARNWICK_INSTALLED_TARGETS}
  RUNTIME DESTINATION bin
  LIBRARY DESTINATION lib)
# The build tree's desktop entry starts the build's program; the installed one its own.
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/ DESTINATION share PATTERN "*.desktop" EXCLUDE)
file(GLOB TARNWICK_DESKTOP_ENTRIES ${CMAKE_BINARY_DIR}/app/res/installed/*.desktop)
install(FILES ${TARNWICK_DESKTOP_ENTRIES} DESTINATION share/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnwick maintainers <maintainers@tarnwick.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial-line terminal with file transfer and D-Bus automation")
set(CPACK_PACKAGE_DESCRIPTION "Tarnwick connects to a remote host through a serial port, a USB adapter or a
pseudo-terminal and emulates a plain TTY, ANSI, VT52, VT100 or VT220 terminal
with scroll-back, capture files, XModem/YModem/ZModem/Kermit transfers and an
automation interface on the D-Bus session bus.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Libraries come from shlibdeps; these are what the program starts or loads by name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, lrzsz, gkermit, dbus, xdg-utils, fonts-dejavu-core")
include(CPack)
