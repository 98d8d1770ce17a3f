# Desktop integration: the desktop entry that offers Nerid for folders and its icon, in the
# places that freedesktop.org names for them under the install prefix.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.nerid.Nerid.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.nerid.Nerid.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.nerid.Nerid.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
