#!/usr/bin/env bash
# Packaging check on a clean tree: builds the optimised library, installs it
# into a temporary prefix, builds the outside caller against the installed
# headers with pkg-config and with find_package, runs both over the example
# panel, checks that every installed header compiles on its own, checks the
# installed velkcal (program, man page, completion), and builds the Debian
# packages, velkcal's among them.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_TOOLS=ON -DVELK_WERROR=ON >/dev/null
cmake --build "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib/libvelk-mode-parser.so.1
test -L "$prefix/lib/libvelk-mode-parser.so" && test -L "$lib"
echo "installed into $prefix"

include=$prefix/include/velk-mode-parser
for h in $(cd "$include" && find . -name '*.h' | sort); do
  echo "#include \"${h#./}\"" | g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$include" -x c++ - \
    || { echo "header ${h#./} does not compile on its own" >&2; exit 1; }
done
echo "every installed header compiles on its own"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
g++ -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags velk-mode-parser) \
  tests/packaging/outside_caller.cpp -ldl -o "$work/caller_pkgconfig"
cmake -S tests/packaging/find_package -B "$work/fp" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/fp" >/dev/null

export VELK_SYSROOT=$top/examples/device
"$work/caller_pkgconfig" "$lib" demo
"$work/fp/outside_caller" "$lib" demo >/dev/null
echo "outside caller (pkg-config and find_package) passed"

# velkcal as installed: found beside the library, with its man page,
# completion and schemas.
velkcal_files=(bin/velkcal share/man/man1/velkcal.1
  share/bash-completion/completions/velkcal
  share/velkcal/schema/modes.schema.json)
for f in "${velkcal_files[@]}"; do
  test -e "$prefix/$f" || { echo "not installed: $f" >&2; exit 1; }
done
(unset VELK_SYSROOT; "$prefix/bin/velkcal" --version)
"$prefix/bin/velkcal" modes --root "$top/examples/device" --panel demo >/dev/null
bash -n "$prefix/share/bash-completion/completions/velkcal"
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/velkcal.1" >/dev/null 2>&1 ||
    { echo "the man page does not format" >&2; exit 1; }
fi
echo "installed velkcal passed"

(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
for deb in "$build"/*.deb; do dpkg-deb --info "$deb" | grep -E '^ (Package|Depends):'; done
velkcal_deb=$(ls "$build"/velkcal_*.deb)
velkcal_contents=$(dpkg-deb -c "$velkcal_deb")
for f in "${velkcal_files[@]}"; do
  grep -q "\./usr/$f\$" <<<"$velkcal_contents" ||
    { echo "$velkcal_deb lacks $f" >&2; exit 1; }
done
echo "the velkcal package holds the tool, its man page and its completion"
