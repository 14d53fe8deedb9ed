# Run by CPack while it stages the Debian package (file(INSTALL) puts the files
# under the staging folder, DESTDIR): what only the package has.
file(INSTALL ${CMAKE_CURRENT_LIST_DIR}/../dist/debian/lintian-overrides
     DESTINATION ${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides
     RENAME quillon)
