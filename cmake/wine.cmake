# The Wine prefix (VELTRANE_WINE_PREFIX, set by cmake/mingw-w64.cmake), made
# once by the build so that no test pays for it, and shared by every build
# of its bitness. Without Mono and Gecko: nothing here runs .NET or HTML, and
# their installers would only ask to download them. Quiet unless it fails.
add_custom_command(OUTPUT ${VELTRANE_WINE_PREFIX}/system.reg
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${VELTRANE_WINE_PREFIX}
          WINEARCH=${VELTRANE_WINE_ARCH} ${PROJECT_SOURCE_DIR}/cmake/wine-prefix
  COMMENT "Making the Wine prefix ${VELTRANE_WINE_PREFIX}"
  VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS ${VELTRANE_WINE_PREFIX}/system.reg)
