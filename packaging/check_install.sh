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
need bin/glissora
need bin/glissora_content
need bin/glissora_course_preview
need share/glissora/glissora_init.tcl
need share/glissora/kiv.tcl
need share/applications/org.glissora.Glissora.desktop
need share/metainfo/org.glissora.Glissora.metainfo.xml
need share/man/man6/glissora.6.gz
need share/doc/glissora/copyright
for n in 16 32 48 64 128 256; do need "share/icons/hicolor/${n}x${n}/apps/glissora.png"; done
if [ -e "$prefix/share/glissora/desktop" ]; then echo "the desktop files were installed with the data too"; fail=1; fi
# Only what players need: no test programs, no other tools.
extra=$(ls "$prefix/bin" | grep -v -x -e glissora -e glissora_content -e glissora_course_preview || true)
if [ -n "$extra" ]; then echo "unexpected programs in bin: $extra"; fail=1; fi

# The desktop entry starts the installed game and names the installed icon.
entry="$prefix/share/applications/org.glissora.Glissora.desktop"
grep -q -x 'Exec=glissora' "$entry" || { echo "Exec is not glissora"; fail=1; }
grep -q -x 'Icon=glissora' "$entry" || { echo "Icon is not glissora"; fail=1; }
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
# The manual page formats without a warning.
if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/glissora.6.gz" 2>&1 >/dev/null || true)
    if [ -n "$warnings" ]; then echo "man page: $warnings"; fail=1; fi
fi

if [ "$fail" -ne 0 ]; then echo "install layout: FAILED"; exit 1; fi
echo "install layout: ok"
