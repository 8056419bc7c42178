#!/bin/sh
# Installs the build into a scratch prefix and checks the layout a player's
# desktop and a packager rely on; validates the desktop entry and the
# AppStream file when their validators (desktop-file-utils, appstream) are
# installed.   usage: check_install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() {
    if [ ! -e "$prefix/$1" ]; then echo "missing: $1"; fail=1; fi
}
# The programs in games/ (/usr/games), as Debian keeps games.
need games/glissora
need games/glissora_content
need games/glissora_course_preview
if [ -e "$prefix/bin" ]; then echo "programs in bin/ instead of games/: $(ls "$prefix/bin")"; fail=1; fi
need share/glissora/glissora_init.tcl
need share/glissora/kiv.tcl
need share/applications/org.glissora.Glissora.desktop
need share/metainfo/org.glissora.Glissora.metainfo.xml
for page in glissora glissora_content glissora_course_preview; do need "share/man/man6/$page.6.gz"; done
need share/doc/glissora/copyright
need share/doc/glissora/changelog.gz
for n in 16 32 48 64 128 256; do need "share/icons/hicolor/${n}x${n}/apps/glissora.png"; done
if [ -e "$prefix/share/glissora/desktop" ]; then echo "the desktop files were installed with the data too"; fail=1; fi
# Only what players need: no test programs, no other tools.
extra=$(ls "$prefix/games" | grep -v -x -e glissora -e glissora_content -e glissora_course_preview || true)
if [ -n "$extra" ]; then echo "unexpected programs in games: $extra"; fail=1; fi
# The installed game answers on its command line (and finds its libraries).
version=$("$prefix/games/glissora" --version) || { echo "games/glissora --version failed"; fail=1; }
[ "$version" = "Glissora 0.61-sdl2" ] || { echo "games/glissora --version says: $version"; fail=1; }

# The desktop entry starts the installed game and names the installed icon.
entry="$prefix/share/applications/org.glissora.Glissora.desktop"
grep -q -x 'Exec=glissora' "$entry" || { echo "Exec is not glissora"; fail=1; }
grep -q -x 'Icon=glissora' "$entry" || { echo "Icon is not glissora"; fail=1; }
# The window's WM_CLASS, by which the desktop ties the window to the entry.
grep -q -x 'StartupWMClass=glissora' "$entry" || { echo "StartupWMClass is not glissora"; fail=1; }

# Every screenshot the AppStream file names is drawn and installed, when the
# build draws them (GLISSORA_SCREENSHOTS).
metainfo="$prefix/share/metainfo/org.glissora.Glissora.metainfo.xml"
shots=$(sed -n 's|.*https://glissora.invalid/screenshots/\([a-z_]*\.png\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || { echo "the AppStream file names no screenshot"; fail=1; }
if grep -q '^GLISSORA_SCREENSHOTS:BOOL=ON' "$build/CMakeCache.txt"; then
    for shot in $shots; do
        need "share/glissora/screenshots/$shot"
        if [ -e "$prefix/share/glissora/screenshots/$shot" ] &&
           [ "$(head -c 8 "$prefix/share/glissora/screenshots/$shot" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ]; then
            echo "screenshot $shot is not a PNG file"; fail=1
        fi
    done
else
    echo "GLISSORA_SCREENSHOTS is off: screenshots not checked"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail=1
else
    echo "desktop-file-validate not installed: desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.glissora.Glissora.metainfo.xml" >/dev/null || {
        appstreamcli validate --no-net "$prefix/share/metainfo/org.glissora.Glissora.metainfo.xml"; fail=1; }
else
    echo "appstreamcli not installed: AppStream file not validated"
fi
# The manual pages format without a warning.
if command -v man >/dev/null; then
    for page in "$prefix"/share/man/man6/*.6.gz; do
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
        if [ -n "$warnings" ]; then echo "man page $(basename "$page"): $warnings"; fail=1; fi
    done
fi

if [ "$fail" -ne 0 ]; then echo "install layout: FAILED"; exit 1; fi
echo "install layout: ok"
