# The Debian package, built by CPack from the install rules (script/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brelo-screen-recorder)
set(CPACK_PACKAGE_VENDOR ${BRELO_COMPANY_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen recorder with microphone and computer sound")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brelo-screen-recorder)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree; the package carries the programs only.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRELO_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRELO_WEB_ADDRESS}/")
# The summary above is the first line; this is the text below it.
set(CPACK_PACKAGE_DESCRIPTION "Brelo Screen Recorder records a monitor, all monitors, a rectangle or one
window into a single video file (MP4, MKV, FLV, MOV, AVI, MPEG, WMV or GIF),
optionally with a microphone and the sound the computer plays, merged in step
with the picture. A global Ctrl+Alt hotkey starts and stops it from any
program. brelo-record offers the same recorder on the command line.")
# The libraries the programs link (Qt 6, libpulse, X11, PCRE2, PipeWire) come from
# dpkg-shlibdeps; what they load or run at run time is named here: the encoder, the SVG icon
# loader, Qt's Wayland platform plugin, Qt's own translations (a text field's menu, standard
# buttons), the icon themes. A Wayland desktop shares its screen
# through the portal.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ffmpeg, libqt6svg6, qt6-wayland, qt6-translations-l10n, hicolor-icon-theme, adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
