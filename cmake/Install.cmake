# What `cmake --install` puts where. The program looks for its templates in
# ../share/quillon/CommData from its own folder, so the folders are fixed
# rather than taken from GNUInstallDirs. Included at the end of src/.

install(TARGETS quillon quillon-cli RUNTIME DESTINATION bin)

# The templates as quillon-mkdb made them. bin/CommData of a build folder is
# not taken: a registry of the old layout's live data may be left there.
install(FILES ${QUILLON_TEMPLATE_STAGE}/JrnlUsers.mdb ${QUILLON_TEMPLATE_STAGE}/JrnlComm.mdb
        DESTINATION share/quillon/CommData
        PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)

install(FILES ${PROJECT_SOURCE_DIR}/dist/${QUILLON_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/${QUILLON_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${QUILLON_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
    install(FILES ${QUILLON_ICON_DIR}/${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME ${QUILLON_APP_ID}.png)
endforeach()

# The manual pages, the copyright and the changelog (in Debian's formats),
# compressed as Debian's policy asks: at most, without name or time.
find_program(QUILLON_GZIP gzip REQUIRED)
function(quillon_compressed source output)
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_BINARY_DIR}/dist/${name})
    add_custom_command(
        OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${QUILLON_GZIP} -9nf ${copy}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    set(${output} ${copy}.gz PARENT_SCOPE)
endfunction()
quillon_compressed(${PROJECT_SOURCE_DIR}/dist/man/quillon.1 quillon_man)
quillon_compressed(${PROJECT_SOURCE_DIR}/dist/man/quillon-cli.1 quillon_cli_man)
quillon_compressed(${PROJECT_SOURCE_DIR}/dist/debian/changelog quillon_changelog)
add_custom_target(quillon_docs ALL DEPENDS ${quillon_man} ${quillon_cli_man} ${quillon_changelog})
install(FILES ${quillon_man} ${quillon_cli_man} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${quillon_changelog} DESTINATION share/doc/quillon)
