#!/usr/bin/env bash
# Installs every Debian 12 package that MirethJS needs to build, test and run.
# Idempotent: packages already installed are left as they are.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential
  cmake
  ninja-build
  pkg-config
  ccache
  # tests and benchmarks
  libgtest-dev
  libbenchmark-dev
  # fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang
  libclang-rt-14-dev
  # cipher of the ciphered files (AES-128)
  libssl-dev
  # XML: property lists, pages, resource configuration
  libtinyxml-dev
  # HTML Tidy: pages cleaned into XHTML before they are read
  libtidy-dev
  # file system: status, iteration, removal; listing patterns
  libboost-filesystem-dev
  libboost-regex-dev
  # main loop: the scheduler's main-thread and delayed calls
  libglib2.0-dev
  # JSON reading and writing
  libjsoncpp-dev
  # OpenGL ES 2 through EGL; Mesa renders headless (surfaceless platform)
  libegl-dev
  libgles-dev
  libegl-mesa0
  libgl1-mesa-dri
  # PNG images of failed GL test comparisons
  libpng-dev
  # image decoding and saving: PNG (libpng above) and JPEG
  libjpeg-dev
  # GIF decoding (giflib)
  libgif-dev
  # platform image objects: cairo image surfaces
  libcairo2-dev
  # fonts: lookup, measuring and rasterising of text; the default family
  libfontconfig-dev
  libfreetype-dev
  libharfbuzz-dev
  fonts-dejavu-core
  # path fill tessellation: the GLU polygon tessellator
  libglu1-mesa-dev
  # audio: OpenAL playback, Ogg Vorbis (Tremor), other formats (libsndfile)
  libopenal-dev
  libvorbisidec-dev
  libogg-dev
  libsndfile1-dev
  # AAC audio (MP4 or ADTS): FFmpeg's demuxers, decoder and sample
  # converter; the ffmpeg program makes and checks the tests' AAC files
  libavformat-dev
  libavcodec-dev
  libavutil-dev
  libswresample-dev
  ffmpeg
  # HTTP requests and URL parsing (libcurl on the main loop, TLS verified)
  libcurl4-openssl-dev
  # WebSocket connections: websocketpp (headers) over Boost.Asio, whose
  # error codes need Boost.System
  libwebsocketpp-dev
  libboost-system-dev
  # opening URLs and sharing text on a desktop (xdg-open)
  xdg-utils
  # the JavaScript engine (its C API only)
  libjavascriptcoregtk-4.1-dev
  # the game window: GTK 3 on X11; window tests run on Xvfb
  libgtk-3-dev
  xvfb
  xauth
  # the window title test reads the host's window from the X server (Xlib;
  # libgtk-3-dev pulls it in, named here as the test uses it directly)
  libx11-dev
  # the web view of the second runtime and of web dialogs (WebKitGTK, the
  # same release as the JavaScript engine)
  libwebkit2gtk-4.1-dev
  # the map view: a GTK map widget with tiles from a configurable source
  libosmgpsmap-1.0-dev
  # physics of the Box2D extension
  libbox2d-dev
  # the sound server's events (PulseAudio's client library); the tests
  # start a server of their own
  libpulse-dev
  pulseaudio
  # network reachability tests: routes added in a network namespace
  iproute2
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
