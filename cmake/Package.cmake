# The Debian package: "cpack -G DEB" in the build folder makes quorvane_VERSION_ARCH.deb from
# the system installation, installed under /usr, with its dependencies computed from the
# shared libraries the programs link (dpkg-shlibdeps). scripts/package.sh builds and checks it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "skinnable music player with a jog wheel and a ten-band equalizer")
# Lines of the long description stay below 80 characters; an empty line separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
"Quorvane plays MP3, Ogg Vorbis, WAV and FLAC files, and further formats
through decoder plug-ins. Its whole window is drawn from a skin: a jog wheel,
buttons and sliders to play, pause, seek and skip through the playlist.

It has a ten-band graphic equalizer with presets, a media browser, cover
pictures, key assignments, a sleep timer and shake commands, and speaks
English, German, French and Spanish. The package also holds qvplay, which
plays a file from the command line, the registry tool quorvane-reg, and the
skin and language tools sk2tool and qlgtool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt reaches a Wayland desktop through a plug-in of its own; without it the player runs
# through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
