# Every dependency comes from a Debian package; scripts/install-deps installs them.
find_package(boost_url 1.81 REQUIRED CONFIG)
# The server's control port: its JSON messages, websockets (Beast, header
# only) and TLS for wss.
find_package(boost_json 1.81 REQUIRED CONFIG)
find_package(OpenSSL REQUIRED)
# A stream's cover: PNG and JPEG, read with the libraries desktops read them with.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(SDL2 REQUIRED CONFIG)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Text in every script: Unicode properties and shaping, and the bidi algorithm.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
# Grapheme clusters and words (Unicode's text segmentation), and the general
# category of a character, for what %q may print unescaped.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc>=72)
# Below SDL, for what it does not tell: X11's Xft.dpi and a lost connection.
find_package(X11 REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
# The screen-reader bridge: ATK objects served over AT-SPI.
# The servers announced on the network, through avahi-daemon.
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(ATK_BRIDGE REQUIRED IMPORTED_TARGET atk-bridge-2.0 atk atspi-2 dbus-1 gio-2.0)

# Debian's libimgui-dev ships one static archive that already holds the SDL2
# and OpenGL3 backends and imgui_freetype. OpenGL is not linked with it: the
# window is drawn in software (on Wayland SDL loads EGL itself; only the
# benchmarks' baselines draw with GL).
find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
add_library(imgui STATIC IMPORTED)
set_target_properties(imgui PROPERTIES
  IMPORTED_LOCATION "${IMGUI_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIR};${IMGUI_INCLUDE_DIR}/backends"
  INTERFACE_LINK_LIBRARIES "PkgConfig::FREETYPE;PkgConfig::STB;SDL2::SDL2;${CMAKE_DL_LIBS}")
