# What `cmake --install` puts on a Linux system (the Debian package is made from it): the program
# and its GTK and MIDI modules together in lib/nalvo, since the program looks for the modules
# beside its own file; bin/nalvo a relative symbolic link to it; the desktop entry, icons,
# AppStream metainfo and the manual page.
include(GNUInstallDirs)

set(NALVO_PRIVATE_DIR lib/nalvo)
install(TARGETS nalvo_120 RUNTIME DESTINATION ${NALVO_PRIVATE_DIR})
install(TARGETS platform_gtk platform_midi LIBRARY DESTINATION ${NALVO_PRIVATE_DIR})

file(RELATIVE_PATH NALVO_LINK_TARGET ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${NALVO_PRIVATE_DIR}/nalvo_120)
install(CODE "
  set(link \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}/nalvo\")
  message(STATUS \"Installing: \${link}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}\")
  file(CREATE_LINK \"${NALVO_LINK_TARGET}\" \"\${link}\" SYMBOLIC)")

# The desktop entry starts the program by its full path through the link.
set(NALVO_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${CMAKE_SOURCE_DIR}/res/linux/nalvo.desktop.in ${CMAKE_BINARY_DIR}/nalvo.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/nalvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/res/linux/io.github.nalvo.nalvo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16x16 32x32 48x48)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/${size}/nalvo.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/nalvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
