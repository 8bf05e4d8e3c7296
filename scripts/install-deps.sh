#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tembro Player XP need.
# Idempotent: packages already present are not fetched again. Works as root or through sudo.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev libmpv-dev libfontconfig-dev libx11-dev libxext-dev
  libxtst-dev # the screen benchmark types its keys with XTest
  libcdio-dev libiso9660-dev # a Video CD's streams, read raw off the disc
  # run: software OpenGL for the video surface, Qt's xcb platform
  libgl1-mesa-dri libqt6gui6 libxkbcommon-x11-0 fonts-liberation2 fonts-dejavu-core
  # Video CD images for the tests (vcdimager masters them from MPEG-1 fixtures)
  vcdimager
  # end-to-end run under a virtual display, screenshots
  xvfb xauth xdotool x11-utils imagemagick
  openbox # the window's position under a window manager
  # the installed tree's desktop entry and AppStream metainfo are validated
  desktop-file-utils appstream
  # the desktop's openers and its types of files, for the entry's route (xdg-open uses file)
  xdg-utils libglib2.0-bin shared-mime-info file
  # the desktop: MPRIS and the screen saver (libXss's header; a private bus and a real MPRIS
  # client for the tests)
  libxss-dev libxss1 dbus-daemon dbus-bin playerctl
  libqt6concurrent6 # the cover is read and written off the window's thread
  # accessibility: the accessibility bus and a screen reader's client library, for the tests
  at-spi2-core python3-pyatspi
  # the Debian package: cpack's dependency list (dpkg-shlibdeps), lintian, the manual page
  dpkg-dev fakeroot lintian gzip man-db
  # native on Wayland: Qt's Wayland platform, and weston (headless) for the Wayland tests
  qt6-wayland weston
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
