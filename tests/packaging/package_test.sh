#!/bin/sh
# The Debian package from CPack: its control fields (run-time dependencies
# found by dpkg-shlibdeps), its file list, and the unpacked program running.
# Usage: package_test.sh BUILD_DIR MODULE
set -eu
build="$1"
module="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps missing: skipped"; exit 77; }
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$(ls "$scratch"/tracvox_*_"$(dpkg --print-architecture)".deb)"
info="$(dpkg-deb -I "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tracvox ] || fail "package name: $(field Package)"
version="$(field Version)"
[ "$(basename "$deb")" = "tracvox_${version}_$(dpkg --print-architecture).deb" ] || fail "file name $deb"
depends="$(field Depends)"
for library in libsdl2-2.0-0 libsndfile1 libsoxr0 libopenmpt0; do
  echo "$depends" | grep -q "$library" || fail "no $library in Depends: $depends"
done
[ -n "$(field Description | head -1)" ] || fail "no short description"
[ "$(field Description | tail -n +2 | wc -l)" -ge 3 ] || fail "no long description: $info"
files="$(dpkg-deb -c "$deb" | awk '{print $1, $6}')"
for entry in "-rwxr-xr-x ./usr/bin/tracvox" "-rw-r--r-- ./usr/share/man/man1/tracvox.1.gz" \
             "-rw-r--r-- ./usr/share/doc/tracvox/copyright" \
             "-rw-r--r-- ./usr/share/bash-completion/completions/tracvox"; do
  echo "$files" | grep -qxF -- "$entry" || fail "missing $entry in:
$files"
done
dpkg-deb -x "$deb" "$scratch/root"
program="$scratch/root/usr/bin/tracvox"
[ "$("$program" --version)" = "Tracvox V$version" ] || fail "--version does not give the package's version $version"
table="$(TRACVOX_SB=none "$program" "$module" /TAB </dev/null 2>/dev/null)" || fail "/TAB failed"
echo "$table" | grep -q "Title :" || fail "no voice table: $table"
if command -v lintian >/dev/null; then
  # The package's own errors; warnings are left to the packager.
  lintian "$deb" 2>/dev/null | grep '^E:' && fail "lintian finds errors"
fi
echo "package $(basename "$deb") as expected"
