# The Linux desktop services the program calls: tray, token vault, launch at login,
# notifications and the built-in icon. Included by host/linux/CMakeLists.txt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_program(ZELK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZELK_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# The icon, rendered from its SVG at each size the tray and the window ask for, and built
# into the program as a GResource.
set(zelk_icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/app_icon.svg)
set(zelk_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(zelk_icon_pngs)
set(zelk_icon_xml "<gresources><gresource prefix=\"/com/ovk/zelk/icon\">")
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${zelk_icon_dir}/${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zelk_icon_dir}
    COMMAND ${ZELK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${zelk_icon_svg}
    DEPENDS ${zelk_icon_svg} VERBATIM)
  list(APPEND zelk_icon_pngs ${png})
  string(APPEND zelk_icon_xml "<file>${size}.png</file>")
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME com.ovk.zelk.png)
endforeach()
string(APPEND zelk_icon_xml "</gresource></gresources>\n")
# Written only when it changes, so configuring again rebuilds nothing.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/app_icon.gresource.xml CONTENT "${zelk_icon_xml}")
install(FILES ${zelk_icon_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME com.ovk.zelk.svg)

set(zelk_icon_source ${CMAKE_CURRENT_BINARY_DIR}/app_icon_resource.c)
add_custom_command(OUTPUT ${zelk_icon_source}
  COMMAND ${ZELK_GLIB_COMPILE_RESOURCES} --generate-source --c-name zelk_app_icon
          --sourcedir=${zelk_icon_dir} --target=${zelk_icon_source}
          ${CMAKE_CURRENT_BINARY_DIR}/app_icon.gresource.xml
  DEPENDS ${zelk_icon_pngs} ${CMAKE_CURRENT_BINARY_DIR}/app_icon.gresource.xml VERBATIM)

add_library(zelk_linux_services STATIC
  app_icon.cpp
  ${zelk_icon_source}
  autostart.cpp
  autostart_entry.cpp
  desktop_notifications.cpp
  secret_vault.cpp
  tray.cpp
  tray_status_notifier.cpp
  tray_xembed.cpp
)
target_link_libraries(zelk_linux_services
  PUBLIC zelk_host_common PkgConfig::GTK3
  PRIVATE PkgConfig::LIBSECRET)

zelk_add_test(zelk_linux_services_tests
  tests/app_icon_test.cpp
  tests/autostart_test.cpp
  tests/tray_test.cpp
  LIBS zelk_linux_services
)

# The vault and the notifications against real daemons, each suite on a private bus with the
# keyring its name asks for.
set(zelk_private_desktop ${CMAKE_CURRENT_SOURCE_DIR}/tests/with_private_desktop.sh)
add_executable(zelk_linux_vault_tests tests/secret_vault_test.cpp)
target_link_libraries(zelk_linux_vault_tests PRIVATE zelk_linux_services PkgConfig::LIBSECRET
                      GTest::gtest GTest::gtest_main)
foreach(suite_keyring "VaultUnlocked;unlocked" "VaultLocked;unlocked" "VaultWithoutKeyring;absent"
                      "VaultWithoutService;")
  list(GET suite_keyring 0 suite)
  list(GET suite_keyring 1 keyring)
  set(options)
  if(keyring)
    set(options --keyring ${keyring})
  endif()
  add_test(NAME linux.${suite}
    COMMAND ${zelk_private_desktop} ${options}
            --notifications ${CMAKE_CURRENT_BINARY_DIR}/${suite}.notes.jsonl
            -- $<TARGET_FILE:zelk_linux_vault_tests> --gtest_filter=${suite}.*)
endforeach()

# Notifications, their icon and actions against the fake notification daemon.
add_executable(zelk_linux_notifications_tests tests/desktop_notifications_test.cpp)
target_link_libraries(zelk_linux_notifications_tests PRIVATE zelk_linux_services
                      GTest::gtest GTest::gtest_main)
add_test(NAME linux.notifications
  COMMAND ${zelk_private_desktop}
          --notifications ${CMAKE_CURRENT_BINARY_DIR}/notifications.notes.jsonl
          -- $<TARGET_FILE:zelk_linux_notifications_tests>)

# The tray against a test StatusNotifierWatcher and, without one, docked into trayer.
find_package(Boost 1.81 REQUIRED COMPONENTS json)
add_executable(zelk_tray_probe tests/tray_probe.cpp)
target_link_libraries(zelk_tray_probe PRIVATE zelk_linux_services Boost::json)
set(zelk_tray_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/tray_test.py)
add_test(NAME linux.TrayStatusNotifier
  COMMAND xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp"
          ${zelk_private_desktop} -- /usr/bin/python3 ${zelk_tray_test}
          $<TARGET_FILE:zelk_tray_probe> sni)
add_test(NAME linux.TrayXembed
  COMMAND xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp"
          ${zelk_private_desktop} -- /usr/bin/python3 ${zelk_tray_test}
          $<TARGET_FILE:zelk_tray_probe> xembed)
set_tests_properties(linux.TrayStatusNotifier linux.TrayXembed PROPERTIES TIMEOUT 120)
