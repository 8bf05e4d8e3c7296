#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what landed there: the program, its
# desktop entry and AppStream metainfo (both valid), and its icon in the hicolor theme at 32 px
# and at a large size.
#   tests/install/check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/tembro-player
share/applications/tembro-player.desktop
share/doc/tembro-player/changelog.gz
share/doc/tembro-player/copyright
share/icons/hicolor/256x256/apps/tembro-player.png
share/icons/hicolor/32x32/apps/tembro-player.png
share/lintian/overrides/tembro-player
share/man/man1/tembro-player.1.gz
share/metainfo/org.tembro.TembroPlayer.metainfo.xml"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:"$'\n'"$actual"

[ -x "$prefix/bin/tembro-player" ] || fail "the program is not executable"

desktop=$prefix/share/applications/tembro-player.desktop
desktop-file-validate "$desktop" || fail "desktop entry"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name names no installed program"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")

metainfo=$prefix/share/metainfo/org.tembro.TembroPlayer.metainfo.xml
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "AppStream metainfo"
grep -q '<launchable type="desktop-id">tembro-player.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch the desktop entry"

for size in 32 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
  [ -f "$icon" ] || fail "no ${size} px icon named $icon_name"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is not ${size} px"
done
echo "installed tree is complete and valid"
