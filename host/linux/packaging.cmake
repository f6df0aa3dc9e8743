# Installing zelk: the program, its desktop entry and (from services.cmake) its icon in the
# hicolor theme. `cmake --install build/release --prefix ~/.local` installs it for the
# current user; `cpack` in the build folder makes a Debian package that installs it under
# /usr for everyone.
include(GNUInstallDirs)
install(TARGETS zelk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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
set(CPACK_PACKAGE_CONTACT "Zelk team <team@zelk.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' packages, found from what the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
