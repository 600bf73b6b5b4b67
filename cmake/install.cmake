# Installation of Kalvero and Velmora (cmake --install, and the Debian package made
# with cpack -G DEB):
#   <prefix>/Kalvero/        Kalvero, Velmora, Kalvero.qch
#   <prefix>/bin/kvo
#   /usr/share/applications/Kalvero.desktop and the icon in the hicolor theme
#   /usr/share/polkit-1/actions/org.kalvero.velmora.policy
#   <record dir>/Kalvero/    the entry of the installed-programs list Velmora removes; its
#                            value Files lists the files above outside <prefix>/Kalvero/
#                            with their SHA-256
# and, for the user who runs the installation, the menu entry and desktop shortcut.
# System folders are absolute: stage an installation with DESTDIR.

set(KALVERO_PRODUCT Kalvero)
set(KALVERO_PROGRAM_DIR ${CMAKE_INSTALL_PREFIX}/${KALVERO_PRODUCT})
set(KALVERO_STAGE ${CMAKE_BINARY_DIR}/install-files)

foreach(program Kalvero Velmora)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${KALVERO_PRODUCT})
  endif()
endforeach()
if(TARGET kvo)
  install(TARGETS kvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET kalvero_help_file)
  install(FILES ${CMAKE_BINARY_DIR}/src/resources/help/${KALVERO_PRODUCT}.qch
          DESTINATION ${KALVERO_PRODUCT} OPTIONAL)
endif()
# The icon goes to the icon theme, not the program folder: Velmora empties that folder
# with the files it knows, and a file more would keep it until the next boot.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/resources/icons/kalvero.png)
  install(FILES ${PROJECT_SOURCE_DIR}/src/resources/icons/kalvero.png
          DESTINATION /usr/share/icons/hicolor/256x256/apps)
endif()

configure_file(${PROJECT_SOURCE_DIR}/packaging/kalvero.desktop.in
               ${KALVERO_STAGE}/${KALVERO_PRODUCT}.desktop @ONLY)
install(FILES ${KALVERO_STAGE}/${KALVERO_PRODUCT}.desktop DESTINATION /usr/share/applications)

configure_file(${PROJECT_SOURCE_DIR}/packaging/velmora.policy.in
               ${KALVERO_STAGE}/org.kalvero.velmora.policy @ONLY)
install(FILES ${KALVERO_STAGE}/org.kalvero.velmora.policy DESTINATION /usr/share/polkit-1/actions)

# The entry of the installed-programs list: a folder of values, one file each.
set(KALVERO_RECORD ${KALVERO_STAGE}/record/${KALVERO_PRODUCT})
file(MAKE_DIRECTORY ${KALVERO_RECORD})
file(WRITE ${KALVERO_RECORD}/DisplayName "${KALVERO_PRODUCT}\n")
file(WRITE ${KALVERO_RECORD}/DisplayVersion "${PROJECT_VERSION}\n")
file(WRITE ${KALVERO_RECORD}/InstallLocation "${KALVERO_PROGRAM_DIR}\n")
file(WRITE ${KALVERO_RECORD}/UninstallString "${KALVERO_PROGRAM_DIR}/Velmora ${KALVERO_PRODUCT}/${KALVERO_PRODUCT}\n")
install(DIRECTORY ${KALVERO_RECORD} DESTINATION ${KALVERO_UNINSTALL_RECORD_DIR})

# Every file placed outside the program folder, as it lies once installed. The record's
# value Files lists each one that was installed with its SHA-256 (as sha256sum writes
# them), so Velmora removes such a file only while it is still the one written here.
set(KALVERO_SYSTEM_FILES
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kvo
  /usr/share/applications/${KALVERO_PRODUCT}.desktop
  /usr/share/icons/hicolor/256x256/apps/kalvero.png
  /usr/share/polkit-1/actions/org.kalvero.velmora.policy)
install(CODE "set(kalvero_system_files \"${KALVERO_SYSTEM_FILES}\")
set(kalvero_record_files \"${KALVERO_UNINSTALL_RECORD_DIR}/${KALVERO_PRODUCT}/Files\")")
install(CODE [[
  set(listing "")
  foreach(file IN LISTS kalvero_system_files)
    if(EXISTS "$ENV{DESTDIR}${file}" AND NOT IS_SYMLINK "$ENV{DESTDIR}${file}")
      file(SHA256 "$ENV{DESTDIR}${file}" digest)
      string(APPEND listing "${digest}  ${file}\n")
    endif()
  endforeach()
  message(STATUS "Installing: $ENV{DESTDIR}${kalvero_record_files}")
  file(WRITE "$ENV{DESTDIR}${kalvero_record_files}" "${listing}")
]])

# The invoking user's menu entry and desktop shortcut: placed by a direct installation
# (no DESTDIR), or by a staged one when KALVERO_USER_SHORTCUTS=1; never in a package.
configure_file(${PROJECT_SOURCE_DIR}/cmake/user_shortcuts.cmake.in
               ${KALVERO_STAGE}/user_shortcuts.cmake @ONLY)
install(SCRIPT ${KALVERO_STAGE}/user_shortcuts.cmake)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME kalvero)
set(CPACK_PACKAGE_VENDOR "Kalvero")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Show control for the theatre: cues of MIDI and OSC messages")
set(CPACK_PACKAGE_CONTACT "Kalvero developers <kalvero@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name at run time, so no linked library brings it in: the help engine's
# database driver (without it the manual opens nothing).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_GENERATOR DEB)
include(CPack)
