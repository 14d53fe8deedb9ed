# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh
# makes a release build for it and runs lintian on the result).
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon 项目组")
set(CPACK_PACKAGE_CONTACT "Quillon maintainers <maintainers@quillon.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "construction-site diary")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillon.example.org/")
# The libraries come from dpkg-shlibdeps. Qt's platform plugins (xcb, and the
# offscreen one quillon-cli lays reports out on) are in libqt6gui6, which that
# finds; the fonts and Qt's translations (its dialogs in Chinese) are not
# linked, so they are named here. The input method's
# Qt module is only recommended: the program works without it, and a desktop
# that types Chinese through ibus, whose module libqt6gui6 carries, needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fcitx5-frontend-qt6, fonts-liberation2")
# The long description; CPack puts the summary above it and indents it as
# Debian's control file wants, an empty line ending a paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillon is the diary of a construction site. Site staff sign in and keep one
diary each: the weather and temperatures, eight sections of text and the
crews on site, day by day, with photos of the site. Days are found by keyword,
weekday or dates, printed on A4 or A3 sheets and bound into PDF volumes; the
diaries are kept encrypted in the user's own data folder.

The package also holds quillon-cli, which checks, lists and prints the same
data from scripts.")
# Debian-only files, added to the package but not to a plain install.
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageExtras.cmake)

include(CPack)
