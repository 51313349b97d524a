# The resources of halvek.exe, beside src/platform/win32/halvek.rc: the icon
# group straight from the PNG icons (Windows takes PNG icon images as they
# are, so no .ico is needed), the splash picture as RCDATA SPLASH_IMG, the
# version and the manifest, which carries the version too. halvek.rc
# includes the generated halvek_assets.rc and halvek.manifest from the build.
#
#   halvek_windows_resources(<target>)   compiles halvek.rc into <target>

set(HALVEK_RC ${CMAKE_SOURCE_DIR}/src/platform/win32/halvek.rc)

set(assets_rc "#define HALVEK_RC_VERSION ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},")
string(APPEND assets_rc "${PROJECT_VERSION_PATCH},0\n")
string(APPEND assets_rc "#define HALVEK_RC_VERSION_TEXT \"${PROJECT_VERSION}\"\n")
configure_file(${CMAKE_SOURCE_DIR}/src/platform/win32/halvek.manifest.in
  ${CMAKE_BINARY_DIR}/halvek.manifest @ONLY)
set(HALVEK_RC_INPUTS ${CMAKE_BINARY_DIR}/halvek.manifest)

set(icon_group "")
set(icon_count 0)
set(icon_pngs "")
foreach(size 16 32 48 64 128 256)
  set(png ${CMAKE_SOURCE_DIR}/assets/icons/halvek-${size}.png)
  if(EXISTS ${png})
    file(SIZE ${png} bytes)
    math(EXPR icon_count "${icon_count} + 1")
    math(EXPR id "100 + ${icon_count}")
    # One directory entry: width and height (256 is written 0) in one word,
    # no palette, one plane, 32 bits, the image's size, its id.
    math(EXPR side "${size} % 256")
    math(EXPR extent "${side} * 256 + ${side}")
    string(APPEND assets_rc "${id} 3 \"${png}\"\n")
    string(APPEND icon_group ",\n  ${extent}, 0, 1, 32, ${bytes}L, ${id}")
    list(APPEND icon_pngs ${png})
  endif()
endforeach()
list(APPEND HALVEK_RC_INPUTS ${icon_pngs})
if(icon_count GREATER 0)
  string(APPEND assets_rc "1 14\nBEGIN\n  0, 1, ${icon_count}${icon_group}\nEND\n")
endif()

set(splash_png ${CMAKE_SOURCE_DIR}/assets/splash.png)
if(HALVEK_EMBED_SPLASH AND EXISTS ${splash_png})
  string(APPEND assets_rc "SPLASH_IMG RCDATA \"${splash_png}\"\n")
  list(APPEND HALVEK_RC_INPUTS ${splash_png})
endif()

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/halvek_assets.rc CONTENT "${assets_rc}")
# The icons' sizes are written into the text above; the other inputs are
# only read by the resource compiler.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${icon_pngs})
list(APPEND HALVEK_RC_INPUTS ${CMAKE_BINARY_DIR}/halvek_assets.rc)

function(halvek_windows_resources target)
  target_sources(${target} PRIVATE ${HALVEK_RC})
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR})
  # A source's properties belong to one directory: set them where the
  # target is, so a changed icon or picture rebuilds it there too.
  set_property(SOURCE ${HALVEK_RC} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
    ${HALVEK_RC_INPUTS})
endfunction()
