#!/bin/sh
# Builds the Debian package of a build tree into a scratch folder and runs
# lintian on it: no error and no warning may be left. Exits 77 (skipped)
# when lintian, dpkg-deb or cpack is not installed.   usage: check_package.sh BUILD_DIR
set -eu
build=$1
for tool in lintian dpkg-deb cpack; do
    if ! command -v "$tool" >/dev/null; then echo "$tool not installed: the package is not checked"; exit 77; fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
# Errors and warnings, with their explanations; information is left out.
lintian --fail-on error,warning --info "$deb" 2>/dev/null >"$out/lintian.txt" || status=$?
if [ "${status:-0}" -ne 0 ] || grep -q '^[EW]:' "$out/lintian.txt"; then
    cat "$out/lintian.txt"
    echo "package: lintian FAILED"
    exit 1
fi
echo "package: lintian clean ($(basename "$deb"))"
