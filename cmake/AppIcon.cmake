# The application icon, drawn once as SVG in dist/. The build renders it in the
# sizes that the icon theme gets and that the program carries for its window
# icon when the theme has none. Included where quillon_gui is defined.
find_program(QUILLON_RSVG_CONVERT rsvg-convert REQUIRED)

set(QUILLON_ICON_SVG ${PROJECT_SOURCE_DIR}/dist/${QUILLON_APP_ID}.svg)
set(QUILLON_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(appicon_files "")
foreach(size 16 32 48 128 256)
    add_custom_command(
        OUTPUT ${QUILLON_ICON_DIR}/${size}.png
        COMMAND ${QUILLON_RSVG_CONVERT} --width ${size} --height ${size} --output ${QUILLON_ICON_DIR}/${size}.png
                ${QUILLON_ICON_SVG}
        DEPENDS ${QUILLON_ICON_SVG}
        COMMENT "Rendering the application icon at ${size} px"
        VERBATIM)
    string(APPEND appicon_files "        <file>${size}.png</file>\n")
endforeach()
file(CONFIGURE OUTPUT ${QUILLON_ICON_DIR}/appicon.qrc
     CONTENT "<RCC>\n    <qresource prefix=\"/appicon\">\n${appicon_files}    </qresource>\n</RCC>\n")
qt_add_resources(appicon_sources ${QUILLON_ICON_DIR}/appicon.qrc)
target_sources(quillon_gui PRIVATE ${appicon_sources})
target_compile_definitions(quillon_gui PUBLIC QUILLON_APP_ID="${QUILLON_APP_ID}")
