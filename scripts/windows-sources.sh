#!/usr/bin/env bash
# Fetches the sources the Windows build compiles with MinGW (SQLite, Brotli) from Debian's own
# source packages and prepares them under build/third_party/. The deb-src entry repeats this
# machine's own deb entries, so no archive address is written into the repository.
# Idempotent: a tree that is ready is left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/third_party"
[ -f "$out/ready" ] && exit 0

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
sources=/etc/apt/sources.list.d/debian.sources
entry=/etc/apt/sources.list.d/zelk-deb-src.sources
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
  if [ -f "$sources" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$sources" | $sudo tee "$entry" >/dev/null
  else  # the one-line form
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/zelk-deb-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi

download="$out/download"
mkdir -p "$download"
# The newest version first; a security update whose source is not on this mirror falls back to
# the release's own version.
fetch() {
  local package=$1
  (cd "$download" && { apt-get source --download-only -qq "$package" >/dev/null 2>&1 ||
                       apt-get source --download-only -qq "$package/bookworm" >/dev/null; })
}
unpack() {  # unpack PACKAGE DIR: the newest source fetched, with Debian's patches applied
  local package=$1 dir=$2 dsc
  dsc=$(ls "$download/${package}_"*.dsc | sort -V | tail -1)
  rm -rf "${out:?}/$dir"
  dpkg-source --no-check -x "$dsc" "$out/$dir" >/dev/null
}

fetch sqlite3
fetch brotli
unpack sqlite3 sqlite-src
unpack brotli brotli

# SQLite's single-file form is generated from its tree (by a native build with tclsh).
mkdir -p "$out/sqlite-src/bld"
(cd "$out/sqlite-src/bld" && ../configure --disable-tcl >/dev/null && make -j"$(nproc)" sqlite3.c >/dev/null)
mkdir -p "$out/sqlite"
cp "$out/sqlite-src/bld/sqlite3.c" "$out/sqlite-src/bld/sqlite3.h" "$out/sqlite/"
rm -rf "$out/sqlite-src"
touch "$out/ready"
echo "windows-sources: SQLite $(grep -m1 -o '"3\.[0-9.]*"' "$out/sqlite/sqlite3.h") and Brotli ready in $out"
