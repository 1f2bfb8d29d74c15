# What `cmake --install` and the Debian package put on a Linux machine.
#
# The programs and their Languages folder stay together in one private folder, exactly as the
# build puts them into build/bin/: the program looks for its translations and the encoder beside
# its own executable, so an installed copy behaves as the one in the build tree. The folder on
# PATH gets links to the two programs; the program resolves the link to its real folder.
include(GNUInstallDirs)

set(BRELO_APP_ID com.corvane.BreloScreenRecorder)
set(BRELO_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/brelo-screen-recorder)
set(BRELO_HELP_ADDRESS "${BRELO_WEB_ADDRESS}/help/brelo-screen-recorder/")
set(linux_resources ${CMAKE_SOURCE_DIR}/resources/linux)
set(staged ${CMAKE_BINARY_DIR}/install-staging)

install(TARGETS brelo-screen-recorder brelo-record RUNTIME DESTINATION ${BRELO_INSTALL_DIR})
install(DIRECTORY resources/Languages DESTINATION ${BRELO_INSTALL_DIR})

# Relative links, so that the installed tree can be moved (DESTDIR, a package's staging folder).
file(MAKE_DIRECTORY ${staged}/bin)
foreach(program brelo-screen-recorder brelo-record)
    file(RELATIVE_PATH target /prefix/${CMAKE_INSTALL_BINDIR}
         /prefix/${BRELO_INSTALL_DIR}/${program})
    file(CREATE_LINK ${target} ${staged}/bin/${program} SYMBOLIC)
    install(PROGRAMS ${staged}/bin/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The application menu entry, the software centre's description and the icon.
install(FILES ${linux_resources}/${BRELO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
configure_file(${linux_resources}/${BRELO_APP_ID}.metainfo.xml.in
               ${staged}/${BRELO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${staged}/${BRELO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${linux_resources}/${BRELO_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# Desktops that don't draw SVG icons pick one of these, rendered from the same drawing.
find_program(BRELO_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_pngs "")
foreach(size 16 22 24 32 48 64 128 256 512)
    set(png ${staged}/icons/hicolor/${size}x${size}/apps/${BRELO_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons/hicolor/${size}x${size}/apps
        COMMAND ${BRELO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                ${linux_resources}/${BRELO_APP_ID}.svg
        DEPENDS ${linux_resources}/${BRELO_APP_ID}.svg
        COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
    list(APPEND icon_pngs ${png})
endforeach()

# Manual pages, compressed as Debian installs them.
find_program(BRELO_GZIP gzip REQUIRED)
set(manual_pages "")
foreach(page brelo-record brelo-screen-recorder)
    configure_file(${linux_resources}/${page}.1.in ${staged}/man/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${staged}/man/${page}.1.gz
        COMMAND ${BRELO_GZIP} -9 -n -f -k ${staged}/man/${page}.1
        DEPENDS ${staged}/man/${page}.1 VERBATIM)
    list(APPEND manual_pages ${staged}/man/${page}.1.gz)
endforeach()
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's history, which Debian keeps beside its copyright notice.
set(BRELO_PACKAGE_CONTACT "${BRELO_COMPANY_NAME} <support@corvane.com>"
    CACHE STRING "Name and e-mail address of whoever answers for the package")
configure_file(${linux_resources}/changelog.in ${staged}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${staged}/doc/changelog.gz
    COMMAND ${BRELO_GZIP} -9 -n -f -k ${staged}/doc/changelog
    DEPENDS ${staged}/doc/changelog VERBATIM)

add_custom_target(brelo_install_files ALL
    DEPENDS ${icon_pngs} ${manual_pages} ${staged}/doc/changelog.gz)
install(DIRECTORY ${staged}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)

install(FILES ${linux_resources}/copyright ${staged}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brelo-screen-recorder)
