# What `cmake --install` puts under the prefix, and the .deb CPack makes of
# it. Texts that carry the version are configured from project(VERSION).
include(GNUInstallDirs)
set(pkg ${CMAKE_SOURCE_DIR}/packaging)
set(gen ${CMAKE_BINARY_DIR}/packaging)
set(doc ${CMAKE_INSTALL_DATADIR}/doc/halvek)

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
install(FILES ${pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME halvek)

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
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://halvek.github.io/")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libsdl2-2.0-0 (>= 2.26), libsdl2-image-2.0-0, libsdl2-ttf-2.0-0, libfontconfig1, libx11-6, fonts-dejavu-core, libc6, libstdc++6, libgcc-s1")
include(CPack)
