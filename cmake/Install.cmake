# Where an installation puts the player and its companions.
#
# A system installation (the default) keeps the player's own folder, as build/bin holds it,
# under lib/quorvane with launcher links in bin, and adds the tools, the plug-in header and the
# desktop files in the GNU folders. Started by a user who cannot write that folder, the player
# keeps its files in the user's XDG folders.
#
# A portable installation (QUORVANE_PORTABLE) puts everything in the one folder given as the
# prefix, together with the setup kit (the screen probe, the setup library, the installer host
# and the packed skins), and ends by running the setup on it, as the handheld's installer did:
# the packed skin made for the screen becomes skins/default.sk2.
include(GNUInstallDirs)

option(QUORVANE_PORTABLE "Install everything into one folder that picks its skin on installation"
       OFF)
set(QUORVANE_INSTALL_APPDIR "lib/quorvane" CACHE STRING
    "The player's own folder in a system installation, below the prefix")

if(QUORVANE_PORTABLE)
  set(quorvane_app_dir .)
  set(quorvane_tool_dir .)
else()
  set(quorvane_app_dir ${QUORVANE_INSTALL_APPDIR})
  set(quorvane_tool_dir ${CMAKE_INSTALL_BINDIR})
endif()

# The built skins: the player's multi-size skins and the setup library's packed ones.
get_property(quorvane_built_skins GLOBAL PROPERTY QUORVANE_SKIN_FILES)
set(quorvane_player_skins ${quorvane_built_skins})
list(FILTER quorvane_player_skins INCLUDE REGEX "\\.sk2$")
set(quorvane_packed_skins ${quorvane_built_skins})
list(FILTER quorvane_packed_skins INCLUDE REGEX "\\.gz$")

# The player's folder. qvplay lives beside the player, as it loads the same plug-ins.
install(TARGETS quorvane qvplay RUNTIME DESTINATION ${quorvane_app_dir})
install(TARGETS quorvane_flac_plugin LIBRARY DESTINATION ${quorvane_app_dir}/plugins)
install(FILES ${quorvane_player_skins} DESTINATION ${quorvane_app_dir}/skins)
install(DIRECTORY ${QUORVANE_BIN_DIR}/lang/ DESTINATION ${quorvane_app_dir}/lang
        FILES_MATCHING PATTERN "*.qlg")
install(DIRECTORY ${QUORVANE_BIN_DIR}/res/ DESTINATION ${quorvane_app_dir}/res)
install(TARGETS sk2tool quorvane-reg qlgtool RUNTIME DESTINATION ${quorvane_tool_dir})

if(QUORVANE_PORTABLE)
  # What a portable folder holds, to build it without the tests.
  add_custom_target(quorvane_portable)
  add_dependencies(quorvane_portable quorvane qvplay sk2tool quorvane-reg qlgtool
                   quorvane_flac_plugin quorvane_skins quorvane_lang quorvane_res screenprobe skinsetup
                   quorvane-setup)
  install(TARGETS screenprobe quorvane-setup RUNTIME DESTINATION .)
  install(TARGETS skinsetup LIBRARY DESTINATION .)
  install(FILES ${quorvane_packed_skins} DESTINATION skins)
  # The installer's last step: the setup library picks the skin for the screen.
  install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PortableSetup.cmake)
  return()
endif()

# Launchers in bin: links, so that each program still finds its own folder through its path.
file(RELATIVE_PATH quorvane_link_target ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QUORVANE_INSTALL_APPDIR})
foreach(program quorvane qvplay)
  install(CODE "
    set(quorvane_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    message(STATUS \"Installing: \${quorvane_link}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${quorvane_link_target}/${program}\" \"\${quorvane_link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${quorvane_link}\")")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/include/quorvane/decoder_plugin.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane)

# The desktop: the menu entry, the skin file type, the icons (the program's, the songs' it opens
# and its skin files'), the software centre's description and the manual pages.
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/org.quorvane.Quorvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/quorvane-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/org.quorvane.Quorvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/org.quorvane.Quorvane-media.svg
              ${PROJECT_SOURCE_DIR}/data/icons/application-x-quorvane-skin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        FILES_MATCHING PATTERN "*.png")
install(FILES ${CMAKE_BINARY_DIR}/metainfo/org.quorvane.Quorvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
get_property(quorvane_man_pages GLOBAL PROPERTY QUORVANE_MAN_FILES)
install(FILES ${quorvane_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's documents, named for the package rather than the project.
set(QUORVANE_MAINTAINER "The Quorvane developers <maintainers@quorvane.example.org>" CACHE STRING
    "Who maintains the package")
string(TIMESTAMP QUORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog
               @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(quorvane_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane)

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
