# Desktop integration: the desktop entry that offers Nerid for folders, the AppStream metainfo,
# the icons, the manual page and the package's documents, in the places that freedesktop.org and
# Debian name for them under the install prefix.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.nerid.Nerid.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.nerid.Nerid.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.nerid.Nerid.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNGs are made from the SVG by scripts/make-icons and kept in the tree.
foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/hicolor/${size}x${size}/apps/org.nerid.Nerid.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual page and changelog compressed as Debian wants them (-n: no name or time stamp inside,
# so the package is the same from build to build).
set(NERID_GZIPPED)
foreach(pair "docs/nerid.1|nerid.1.gz" "resources/debian/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${target}
        COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/${source}' > '${CMAKE_BINARY_DIR}/${target}'"
        DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND NERID_GZIPPED ${CMAKE_BINARY_DIR}/${target})
endforeach()
add_custom_target(nerid_gzipped_docs ALL DEPENDS ${NERID_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/nerid.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nerid)
