# Installing zelk: the program, its desktop entry, its manual page, its AppStream metadata
# and (from services.cmake) its icon in the hicolor theme. `cmake --install build/release
# --prefix ~/.local` installs it for the current user; `cpack` in the build folder makes a
# Debian package that installs it under /usr for everyone (scripts/check-package.sh builds
# it and checks it with lintian and appstreamcli).
include(GNUInstallDirs)
install(TARGETS zelk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What software centres show; a deployment gives its own addresses when it configures. The
# screenshot is one of the desktop test's (build/dev/test-output/linux/), published there.
set(ZELK_HOMEPAGE_URL "https://zelk.example.com/" CACHE STRING "The program's home page")
set(ZELK_SCREENSHOT_URL "https://zelk.example.com/screenshots/working.png"
    CACHE STRING "The screenshot software centres show")
set(ZELK_PROJECT_LICENSE "LicenseRef-proprietary"
    CACHE STRING "The program's own licence, as an SPDX expression")
set(ZELK_PACKAGE_CONTACT "Zelk team <team@zelk.invalid>"
    CACHE STRING "The package's maintainer")

set(zelk_packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(zelk_package_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${zelk_packaging}/com.ovk.zelk.metainfo.xml.in
               ${zelk_package_out}/com.ovk.zelk.metainfo.xml @ONLY)
install(FILES ${zelk_package_out}/com.ovk.zelk.metainfo.xml DESTINATION share/metainfo)

# The metadata as software centres read it (the whole package: scripts/check-package.sh).
find_program(ZELK_APPSTREAMCLI appstreamcli)
add_test(NAME linux.appstream
  COMMAND ${ZELK_APPSTREAMCLI} validate --pedantic --no-net
          ${zelk_package_out}/com.ovk.zelk.metainfo.xml)

# The manual page and the changelog compressed as Debian keeps them (gzip -9n: no name and
# no time stamp inside, so a rebuild gives the same bytes), and the copyright file.
find_program(ZELK_GZIP gzip REQUIRED)
set(zelk_docs)
foreach(source_target "zelk.1;zelk.1.gz" "changelog;changelog.gz")
  list(GET source_target 0 source)
  list(GET source_target 1 target)
  add_custom_command(OUTPUT ${zelk_package_out}/${target}
    COMMAND ${ZELK_GZIP} -9n -c ${zelk_packaging}/${source} > ${zelk_package_out}/${target}
    DEPENDS ${zelk_packaging}/${source} VERBATIM)
  list(APPEND zelk_docs ${zelk_package_out}/${target})
endforeach()
set(zelk_modules ${CMAKE_SOURCE_DIR}/web/node_modules)
add_custom_command(OUTPUT ${zelk_package_out}/copyright
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${zelk_package_out}/copyright -DMODULES=${zelk_modules}
          -DLICENSE=${ZELK_PROJECT_LICENSE} -DCONTACT=${ZELK_PACKAGE_CONTACT}
          -P ${zelk_packaging}/copyright.cmake
  DEPENDS ${zelk_packaging}/copyright.cmake ${zelk_modules}/preact/LICENSE
          ${zelk_modules}/@fontsource-variable/plus-jakarta-sans/LICENSE
          ${zelk_modules}/@fontsource/fraunces/LICENSE
  VERBATIM)
list(APPEND zelk_docs ${zelk_package_out}/copyright)
# Made with the program, so whatever installs the program finds them.
add_custom_target(zelk_package_docs DEPENDS ${zelk_docs})
add_dependencies(zelk zelk_package_docs)
install(FILES ${zelk_package_out}/zelk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${zelk_package_out}/changelog.gz ${zelk_package_out}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The entry names the executable by its full path, known only when installing (the prefix
# may be given then), quoted as desktop entries require.
install(CODE [[
  set(zelk_exec "${CMAKE_INSTALL_PREFIX}/bin/zelk")
  foreach(special "\\" "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" zelk_exec "${zelk_exec}")
  endforeach()
  string(REPLACE "%" "%%" zelk_exec "${zelk_exec}")
  string(REPLACE "\\" "\\\\" zelk_exec "${zelk_exec}")
  file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/com.ovk.zelk.desktop"
"[Desktop Entry]
Type=Application
Name=Zelk
GenericName=Work Tracker
Comment=Work Tracker desktop app
Exec=\"${zelk_exec}\"
Icon=com.ovk.zelk
Terminal=false
Categories=Office;ProjectManagement;
Keywords=time;work;hours;tracker;punch;break;
StartupNotify=false
")
  message(STATUS "Installing: $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/com.ovk.zelk.desktop")
]])

# Packaging takes what the build made; it does not start a build of every target first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Work Tracker desktop app")
# Lines under 80 columns, as the package's long description is read in a terminal.
set(CPACK_PACKAGE_DESCRIPTION
  "Zelk records the working day against an organisation's time-tracking
service: start work, take a break, resume and end work, from a small
window next to the tray icon or from the tray menu. Punches are saved on
this computer first and sent when the service can be reached, so the day
is kept while offline. It also shows the week's hours against the
targets, reminds the user when the working day has begun and nothing has
been started, and can start by itself at login.")
set(CPACK_PACKAGE_CONTACT "${ZELK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZELK_HOMEPAGE_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' packages, found from what the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The keyring that keeps the sign-in across runs; without one it lasts until Quit.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc")
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them (755), whatever the builder's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
