# What `cmake --install` puts under the prefix, and the .deb CPack makes of
# it. Texts that carry the version are configured from project(VERSION).
include(GNUInstallDirs)
set(pkg ${CMAKE_SOURCE_DIR}/packaging)
set(gen ${CMAKE_BINARY_DIR}/packaging)
set(doc ${CMAKE_INSTALL_DATADIR}/doc/halvek)
set(HALVEK_HOMEPAGE "https://halvek.github.io/")

# The changelog writes the release date as RFC 5322 does, with its weekday
# (Sakamoto's method).
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" date_ok
  "${HALVEK_RELEASE_DATE}")
if(NOT date_ok)
  message(FATAL_ERROR "HALVEK_RELEASE_DATE '${HALVEK_RELEASE_DATE}' is not YYYY-MM-DD")
endif()
set(year ${CMAKE_MATCH_1})
set(day_text ${CMAKE_MATCH_3})
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${CMAKE_MATCH_3}")
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR index "${month} - 1")
list(GET month_offsets ${index} offset)
set(y ${year})
if(month LESS 3)
  math(EXPR y "${y} - 1")
endif()
math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${weekday} weekday_name)
list(GET months ${index} month_name)
set(HALVEK_RELEASE_CHANGELOG_DATE "${weekday_name}, ${day_text} ${month_name} ${year} 12:00:00 +0000")

configure_file(${pkg}/io.github.halvek.Halvek.metainfo.xml.in
  ${gen}/io.github.halvek.Halvek.metainfo.xml @ONLY)
configure_file(${pkg}/halvek.6 ${gen}/halvek.6 @ONLY)
configure_file(${pkg}/changelog.in ${gen}/changelog @ONLY)
# Debian wants manual pages and changelogs compressed, reproducibly (-n).
foreach(text halvek.6 changelog)
  add_custom_command(OUTPUT ${gen}/${text}.gz
    COMMAND gzip -9nc ${gen}/${text} > ${gen}/${text}.gz
    DEPENDS ${gen}/${text} VERBATIM)
endforeach()
add_custom_target(packaging_texts ALL DEPENDS ${gen}/halvek.6.gz ${gen}/changelog.gz)

install(TARGETS halvek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${pkg}/halvek.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  set(icon ${CMAKE_SOURCE_DIR}/assets/icons/halvek-${size}.png)
  if(EXISTS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME halvek.png)
  endif()
endforeach()
install(FILES ${gen}/io.github.halvek.Halvek.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${gen}/halvek.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The licence in the form Debian reads it, with the changelog beside it.
install(FILES ${pkg}/copyright ${gen}/changelog.gz DESTINATION ${doc})
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)

# The tarball's build: the libraries that scripts/dist.sh puts in lib/ are
# found through the executable's RPATH, which, unlike a RUNPATH, also serves
# those libraries' own dependencies. The C++ runtime stays the system's: a
# static one would take std::random_device and with it glibc 2.36.
option(HALVEK_PORTABLE "Build the game for the Linux tarball, with its libraries in lib/" OFF)
if(HALVEK_PORTABLE)
  target_link_options(halvek PRIVATE -Wl,--disable-new-dtags)
  set_target_properties(halvek PROPERTIES BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "\$ORIGIN/../lib")
endif()

set(CPACK_PACKAGE_NAME halvek)
set(CPACK_PACKAGE_VENDOR "HALVEK Grid Works")
set(CPACK_PACKAGE_CONTACT "HALVEK Grid Works <games@halvek.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade action game drawn in glowing vector lines")
set(CPACK_PACKAGE_DESCRIPTION "A single-player arcade game drawn as glowing vector lines on black, with
every sound synthesized while it plays. A hub offers four sectors, each a
small arena to be won: a trail-racing duel, five spinning rings to shoot
open, a tank battle in a maze and a tower entered through a bug swarm.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian keeps games in /usr/games (cmake/deb_games.cmake moves it there).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_games.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${HALVEK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsdl2-2.0-0 (>= 2.26), libsdl2-image-2.0-0, libsdl2-ttf-2.0-0, libfontconfig1, libx11-6, fonts-dejavu-core, libc6, libstdc++6, libgcc-s1")
include(CPack)
