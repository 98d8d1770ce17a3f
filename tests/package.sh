#!/usr/bin/env bash
# The package: the AppStream metainfo and the desktop entry validate, `cpack -G DEB` builds a
# .deb that names its library packages, that lintian passes without errors and whose nerid runs.
# Without one of the tools the test is skipped (status 77). Usage: package.sh NERID_BINARY SOURCE_DIR
set -euo pipefail
binary=$1
source_dir=$2
build_dir=$(dirname "$binary")
for tool in appstreamcli desktop-file-validate lintian dpkg-shlibdeps dpkg-deb cpack; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/test installs it)"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

appstreamcli validate --no-net "$source_dir/resources/org.nerid.Nerid.metainfo.xml"
desktop-file-validate "$source_dir/resources/org.nerid.Nerid.desktop"

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/nerid_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -q "$lib" <<<"$depends" || { echo "Depends does not name $lib" >&2; exit 1; }
done
files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/nerid ./usr/share/applications/org.nerid.Nerid.desktop \
    ./usr/share/metainfo/org.nerid.Nerid.metainfo.xml ./usr/share/man/man1/nerid.1.gz \
    ./usr/share/icons/hicolor/scalable/apps/org.nerid.Nerid.svg \
    ./usr/share/icons/hicolor/16x16/apps/org.nerid.Nerid.png \
    ./usr/share/icons/hicolor/512x512/apps/org.nerid.Nerid.png \
    ./usr/share/doc/nerid/copyright; do
    grep -q " $f\$" <<<"$files" || { echo "the package lacks $f" >&2; exit 1; }
done

# Errors fail the test; warnings are listed.
lintian --fail-on error --tag-display-limit 0 "$deb"

dpkg-deb -x "$deb" "$work/root"
version=$("$work/root/usr/bin/nerid" --version)
echo "$version"
grep -q "^nerid 0\.1\.0" <<<"$version"
