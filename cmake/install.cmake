# Installation of Kalvero and Velmora (cmake --install, and the Debian package made
# with cpack -G DEB):
#   <prefix>/Kalvero/        Kalvero, Velmora, Kalvero.qch
#   <prefix>/bin/kvo, and the links /usr/bin/kvo and /usr/bin/Kalvero to the two
#   programs, which put them on the PATH
#   /usr/share/applications/Kalvero.desktop, the program icon and the show file icon in
#   the hicolor theme, the show file MIME type, the manual pages of Kalvero, kvo and
#   Velmora
#   /usr/share/polkit-1/actions/org.kalvero.velmora.policy
#   <record dir>/Kalvero/    the entry of the installed-programs list Velmora removes; its
#                            value Files lists the files above outside <prefix>/Kalvero/
#                            with their SHA-256
# and, for the user who runs the installation, the menu entry and desktop shortcut.
# The package also brings its copyright file and changelog.
# System folders are absolute: stage an installation with DESTDIR.

set(KALVERO_PRODUCT Kalvero)
set(KALVERO_PROGRAM_DIR ${CMAKE_INSTALL_PREFIX}/${KALVERO_PRODUCT})
set(KALVERO_STAGE ${CMAKE_BINARY_DIR}/install-files)
set(KALVERO_ICON_DIR /usr/share/icons/hicolor/256x256)
set(KALVERO_MAN_DIR /usr/share/man/man1)
set(KALVERO_MAN_PAGES Kalvero.1 kvo.1 Velmora.1)

install(TARGETS Kalvero Velmora RUNTIME DESTINATION ${KALVERO_PRODUCT})
install(TARGETS kvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# kvo and Kalvero on the PATH: links in /usr/bin (not where the prefix puts the program
# there itself). A file of that name that is not a link belongs to someone else and stays.
set(KALVERO_KVO ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kvo)
foreach(program IN ITEMS "${KALVERO_KVO}" "${KALVERO_PROGRAM_DIR}/${KALVERO_PRODUCT}")
  get_filename_component(name "${program}" NAME)
  if(program STREQUAL "/usr/bin/${name}")
    continue()
  endif()
  install(CODE "set(kalvero_program \"${program}\")\nset(kalvero_link_name \"${name}\")")
  install(CODE [[
    set(link "$ENV{DESTDIR}/usr/bin/${kalvero_link_name}")
    if(EXISTS "${link}" AND NOT IS_SYMLINK "${link}")
      message(WARNING "${link} is not a link; ${kalvero_link_name} is not put on the PATH")
    else()
      message(STATUS "Installing: ${link}")
      file(MAKE_DIRECTORY "$ENV{DESTDIR}/usr/bin")
      file(CREATE_LINK "${kalvero_program}" "${link}" SYMBOLIC)
    endif()
  ]])
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/src/resources/help/${KALVERO_PRODUCT}.qch DESTINATION ${KALVERO_PRODUCT})
# The icons go to the icon theme, not the program folder: Velmora empties that folder
# with the files it knows, and a file more would keep it until the next boot.
install(FILES ${PROJECT_SOURCE_DIR}/src/resources/icons/kalvero.png DESTINATION ${KALVERO_ICON_DIR}/apps)
install(FILES ${PROJECT_SOURCE_DIR}/src/resources/icons/kalvero_show.png DESTINATION ${KALVERO_ICON_DIR}/mimetypes
        RENAME application-x-kalvero-show.png)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kalvero.xml DESTINATION /usr/share/mime/packages)

configure_file(${PROJECT_SOURCE_DIR}/packaging/kalvero.desktop.in
               ${KALVERO_STAGE}/${KALVERO_PRODUCT}.desktop @ONLY)
install(FILES ${KALVERO_STAGE}/${KALVERO_PRODUCT}.desktop DESTINATION /usr/share/applications)

configure_file(${PROJECT_SOURCE_DIR}/packaging/velmora.policy.in
               ${KALVERO_STAGE}/org.kalvero.velmora.policy @ONLY)
install(FILES ${KALVERO_STAGE}/org.kalvero.velmora.policy DESTINATION /usr/share/polkit-1/actions)

# Manual pages and the changelog are installed compressed, without a name or a time
# stamp in the compressed file, so that every build gives the same bytes.
find_program(KALVERO_GZIP gzip REQUIRED)
function(kalvero_gzip input output)
  execute_process(COMMAND ${KALVERO_GZIP} -9 -n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot compress ${input}")
  endif()
endfunction()
foreach(page IN LISTS KALVERO_MAN_PAGES)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.in ${KALVERO_STAGE}/man/${page} @ONLY)
  kalvero_gzip(${KALVERO_STAGE}/man/${page} ${KALVERO_STAGE}/man/${page}.gz)
  install(FILES ${KALVERO_STAGE}/man/${page}.gz DESTINATION ${KALVERO_MAN_DIR})
endforeach()

# The entry of the installed-programs list: a folder of values, one file each.
set(KALVERO_RECORD ${KALVERO_STAGE}/record/${KALVERO_PRODUCT})
file(MAKE_DIRECTORY ${KALVERO_RECORD})
file(WRITE ${KALVERO_RECORD}/DisplayName "${KALVERO_PRODUCT}\n")
file(WRITE ${KALVERO_RECORD}/DisplayVersion "${PROJECT_VERSION}\n")
file(WRITE ${KALVERO_RECORD}/InstallLocation "${KALVERO_PROGRAM_DIR}\n")
file(WRITE ${KALVERO_RECORD}/UninstallString "${KALVERO_PROGRAM_DIR}/Velmora ${KALVERO_PRODUCT}/${KALVERO_PRODUCT}\n")
install(DIRECTORY ${KALVERO_RECORD} DESTINATION ${KALVERO_UNINSTALL_RECORD_DIR})

# The Debian package's documents, installed only into the package (the environment
# variable is set by cpack, below).
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^kalvero \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not for version ${PROJECT_VERSION}")
endif()
kalvero_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${KALVERO_STAGE}/changelog.gz)
install(CODE "set(kalvero_documents \"${PROJECT_SOURCE_DIR}/packaging/copyright;${KALVERO_STAGE}/changelog.gz\")")
install(CODE [[
  if("$ENV{KALVERO_DEBIAN_PACKAGE}" STREQUAL "1")
    file(INSTALL ${kalvero_documents} DESTINATION "/usr/share/doc/kalvero"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
]])

# Every file placed outside the program folder, as it lies once installed. The record's
# value Files lists each one that was installed with its SHA-256 (as sha256sum writes
# them), so Velmora removes such a file only while it is still the one written here.
set(KALVERO_SYSTEM_FILES
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kvo
  /usr/share/applications/${KALVERO_PRODUCT}.desktop
  ${KALVERO_ICON_DIR}/apps/kalvero.png
  ${KALVERO_ICON_DIR}/mimetypes/application-x-kalvero-show.png
  /usr/share/mime/packages/kalvero.xml)
foreach(page IN LISTS KALVERO_MAN_PAGES)
  list(APPEND KALVERO_SYSTEM_FILES ${KALVERO_MAN_DIR}/${page}.gz)
endforeach()
list(APPEND KALVERO_SYSTEM_FILES /usr/share/polkit-1/actions/org.kalvero.velmora.policy)
install(CODE "set(kalvero_system_files \"${KALVERO_SYSTEM_FILES}\")
set(kalvero_record_files \"${KALVERO_UNINSTALL_RECORD_DIR}/${KALVERO_PRODUCT}/Files\")
set(kalvero_objcopy \"${CMAKE_OBJCOPY}\")
set(kalvero_readelf \"${CMAKE_READELF}\")")
install(CODE [[
  # In the Debian package cpack strips the programs after this step, moving their debug
  # symbols to the debug package: the digest is that of the file as cpack leaves it,
  # made here on a copy the same way (the debug link names the build ID's file).
  function(kalvero_installed_digest file result)
    file(SHA256 "${file}" digest)
    set(${result} "${digest}" PARENT_SCOPE)
    if(NOT "$ENV{KALVERO_DEBIAN_PACKAGE}" STREQUAL "1")
      return()
    endif()
    execute_process(COMMAND file -b "${file}" OUTPUT_VARIABLE kind COMMAND_ERROR_IS_FATAL ANY)
    if(NOT kind MATCHES "ELF.*not stripped")
      return()
    endif()
    execute_process(COMMAND env LC_ALL=C ${kalvero_readelf} -n "${file}" OUTPUT_VARIABLE notes)
    if(NOT notes MATCHES "Build ID: ([0-9a-zA-Z][0-9a-zA-Z])([0-9a-zA-Z]*)")
      message(FATAL_ERROR "no build ID in ${file}")
    endif()
    # Beside cpack's staging folder (DESTDIR), which is its own for each run.
    set(scratch "$ENV{DESTDIR}.digest")
    file(REMOVE_RECURSE "${scratch}")
    file(MAKE_DIRECTORY "${scratch}")
    set(debug "${scratch}/${CMAKE_MATCH_2}.debug")
    set(copy "${scratch}/stripped")
    file(COPY_FILE "${file}" "${copy}")
    execute_process(COMMAND ${kalvero_objcopy} --only-keep-debug "${file}" "${debug}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${kalvero_objcopy} --strip-unneeded "${copy}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${kalvero_objcopy} --add-gnu-debuglink=${debug} "${copy}" COMMAND_ERROR_IS_FATAL ANY)
    file(SHA256 "${copy}" digest)
    file(REMOVE_RECURSE "${scratch}")
    set(${result} "${digest}" PARENT_SCOPE)
  endfunction()

  set(listing "")
  foreach(file IN LISTS kalvero_system_files)
    if(EXISTS "$ENV{DESTDIR}${file}" AND NOT IS_SYMLINK "$ENV{DESTDIR}${file}")
      kalvero_installed_digest("$ENV{DESTDIR}${file}" digest)
      string(APPEND listing "${digest}  ${file}\n")
    endif()
  endforeach()
  message(STATUS "Installing: $ENV{DESTDIR}${kalvero_record_files}")
  file(WRITE "$ENV{DESTDIR}${kalvero_record_files}" "${listing}")
]])

# A direct installation brings the desktop's caches up to date where their tools are
# there; the package leaves that to the triggers of the packages that own them.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{KALVERO_DEBIAN_PACKAGE}" STREQUAL "1")
    foreach(tool_and_folder "update-mime-database;/usr/share/mime"
                            "update-desktop-database;-q;/usr/share/applications"
                            "gtk-update-icon-cache;-q;-t;/usr/share/icons/hicolor")
      list(GET tool_and_folder 0 tool)
      find_program(kalvero_tool_${tool} ${tool})
      if(kalvero_tool_${tool})
        list(SUBLIST tool_and_folder 1 -1 arguments)
        execute_process(COMMAND ${kalvero_tool_${tool}} ${arguments})
      endif()
    endforeach()
  endif()
]])

# The invoking user's menu entry and desktop shortcut: placed by a direct installation
# (no DESTDIR), or by a staged one when KALVERO_USER_SHORTCUTS=1; never in a package.
configure_file(${PROJECT_SOURCE_DIR}/cmake/user_shortcuts.cmake.in
               ${KALVERO_STAGE}/user_shortcuts.cmake @ONLY)
install(SCRIPT ${KALVERO_STAGE}/user_shortcuts.cmake)

# Debian package: cpack -G DEB in the build folder. It installs below /opt (the program
# folder Velmora removes), which Debian's policy keeps for software from outside the
# distribution: lintian's dir-or-file-in-opt is the one error it reports.
set(CPACK_PACKAGE_NAME kalvero)
set(CPACK_PACKAGE_VENDOR "Kalvero")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show control for the theatre: cues of MIDI and OSC messages")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Kalvero sends the cues of a theatre show. An operator prepares a show of
numbered cues, each with a name, an auto-follow time, up to eight MIDI short
messages and eight OSC commands; during the performance one key press (GO)
sends a cue's messages to lighting desks, sound and video playback, and
AutoCue walks on through the following cues on their own times.

The package holds the Kalvero program with its manual, kvo (a command-line
tool that looks at, converts, creates and test-fires show files) and Velmora,
the uninstaller.")
set(CPACK_PACKAGE_CONTACT "Kalvero developers <developers@kalvero.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs are stripped; their debug symbols go to kalvero-dbgsym. So that the
# debug package holds them in every build type, the packaged programs and the
# libraries they are made of are compiled with debug information (-g changes no code).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
function(kalvero_add_debug_information folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-g>)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    kalvero_add_debug_information(${subfolder})
  endforeach()
endfunction()
kalvero_add_debug_information(${PROJECT_SOURCE_DIR}/src)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debug_package.cmake)
# Loaded by name at run time, so no linked library brings it in: the help engine's
# database driver (without it the manual opens nothing).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_GENERATOR DEB)
# Read by cpack for each package it makes, before it runs the install steps above.
set(CPACK_PROJECT_CONFIG_FILE ${KALVERO_STAGE}/package_config.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{KALVERO_DEBIAN_PACKAGE} 1)
else()
  unset(ENV{KALVERO_DEBIAN_PACKAGE})
endif()
]])
include(CPack)
