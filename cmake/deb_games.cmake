# Run by CPack on its staged tree before it packs it: in the .deb the game
# goes from /usr/bin to /usr/games, where Debian keeps games, and the menu
# entry names it there, since a desktop session's PATH may lack /usr/games.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${usr}/games)
file(RENAME ${usr}/bin/halvek ${usr}/games/halvek)
file(GLOB left ${usr}/bin/*)
if(NOT left)
  file(REMOVE_RECURSE ${usr}/bin)
endif()
set(desktop ${usr}/share/applications/halvek.desktop)
file(READ ${desktop} entry)
string(REPLACE "\nExec=halvek\n" "\nExec=/usr/games/halvek\n" entry "${entry}")
file(WRITE ${desktop} "${entry}")
