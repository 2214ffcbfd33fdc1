# What `cmake --install <build> --prefix PREFIX` puts under the prefix, after
# a build: the game and the server in bin/, the bundle as share/zovrun2/data
# (where the installed game looks for it: NuvPlatformFolders), the desktop
# entry and its icon, which the art tool draws from the title's art.
set(zov_desktop_icon ${CMAKE_BINARY_DIR}/icons/zovrun2.png)
add_custom_command(OUTPUT ${zov_desktop_icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND zovart ${CMAKE_SOURCE_DIR}/platform/zovrun2.png.art ${zov_desktop_icon}
  DEPENDS zovart ${CMAKE_SOURCE_DIR}/platform/zovrun2.png.art
  COMMENT "Desktop icon zovrun2.png" VERBATIM)
add_custom_target(zov_desktop_icon ALL DEPENDS ${zov_desktop_icon})

install(TARGETS zovrun2 zovrun2-server RUNTIME DESTINATION bin)
install(DIRECTORY ${ZOV_BUNDLE_DIR}/ DESTINATION share/zovrun2/data)
install(FILES ${CMAKE_SOURCE_DIR}/platform/zovrun2.desktop DESTINATION share/applications)
install(FILES ${zov_desktop_icon} DESTINATION share/icons/hicolor/256x256/apps)
