#!/usr/bin/env bash
# Packaging check on a clean tree: builds the optimised library, installs it
# into a temporary prefix, builds the outside caller against the installed
# headers with pkg-config and with find_package, runs both over the example
# panel, checks that every installed header compiles on its own, checks the
# installed velkcal (program, man page, completion) and Python package, and
# builds the Debian packages, velkcal's and python3-velk among them, labelled
# with the target's architecture.
#
#   scripts/package-test.sh [--target aarch64] [--device]
#
# --target aarch64   cross-builds for 64-bit ARM (cmake/toolchains/); the
#                    outside caller is built with the cross compiler and runs
#                    under qemu-aarch64.
# --device           the device flavour (VELK_DEVICE_BUILD) against Debian's
#                    liblog and the device double of tests/device, installed
#                    as a device sysroot: checks from the symbol list that the
#                    library holds nothing of the stand-ins, and runs the
#                    outside caller with the example tree at the device paths
#                    (the emulator's file prefix; no privileges needed). No
#                    Debian packages: those are the stand-in flavour's.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

target=""
device=0
while [ $# -gt 0 ]; do
  case $1 in
    --target) target=$2; shift 2 ;;
    --device) device=1; shift ;;
    *) echo "usage: $0 [--target aarch64] [--device]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh

cmake_target=()
cxx=g++
emulator=()
deb_arch=$(dpkg --print-architecture)
build=build/package
case $target in
  "") machine=$(uname -m) ;;
  aarch64)
    cmake_target=(--toolchain "$top/cmake/toolchains/aarch64-linux-gnu.cmake")
    cxx=aarch64-linux-gnu-g++
    emulator=(qemu-aarch64)
    machine=aarch64
    deb_arch=arm64
    build=$build-aarch64
    ;;
  *) echo "unknown target '$target' (known: aarch64)" >&2; exit 2 ;;
esac

flavour=()
if [ "$device" -eq 1 ]; then
  build=$build-device
  # The device double, built with the same toolchain, as the device sysroot.
  sysroot=$top/$build/device-sysroot
  cmake -S tests/device -B "$build/device-double" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "${cmake_target[@]}" >/dev/null
  cmake --build "$build/device-double" >/dev/null
  cmake --install "$build/device-double" --prefix "$sysroot/usr" >/dev/null
  flavour=(-DVELK_DEVICE_BUILD=ON -DVELK_DEVICE_SYSROOT="$sysroot")
fi

# velkcal and its package come with the stand-in flavour; a device build
# has no tools.
tools=ON
if [ "$device" -eq 1 ]; then
  tools=OFF
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cmake_target[@]}" \
  -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_TOOLS=$tools -DVELK_WERROR=ON "${flavour[@]}" >/dev/null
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
  echo "#include \"${h#./}\"" | $cxx -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$include" -x c++ - \
    || { echo "header ${h#./} does not compile on its own" >&2; exit 1; }
done
echo "every installed header compiles on its own"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
$cxx -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags velk-mode-parser) \
  tests/packaging/outside_caller.cpp -ldl -o "$work/caller_pkgconfig"
cmake -S tests/packaging/find_package -B "$work/fp" -G Ninja "${cmake_target[@]}" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/fp" >/dev/null

if [ "$device" -eq 1 ]; then
  tests/packaging/check_device_symbols.sh "$lib"
  tests/packaging/check_symbols.sh "$lib" tests/packaging/exported_symbols.txt
  echo "the device library exports the released symbol set"
  # The device paths lie under the example tree: the emulator looks a path
  # up there first. The device's libraries come from the sysroot and from
  # Debian's android directory, where a device has them in its own path.
  liblog_dir=$(dirname "$(sed -n 's/^VELK_LOG_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")")
  emulator=("qemu-$machine" -L "$top/examples/device"
    -E "LD_LIBRARY_PATH=$sysroot/usr/lib:$liblog_dir")
  unset VELK_SYSROOT VELK_PROPERTY_FILE
else
  export VELK_SYSROOT=$top/examples/device
fi
for caller in "$work/caller_pkgconfig" "$work/fp/outside_caller"; do
  # The device library logs through liblog and the double's handler on
  # standard error: kept for a failure only.
  if ! "${emulator[@]}" "$caller" "$lib" demo >"$work/caller.out" 2>"$work/caller.err"; then
    cat "$work/caller.out" "$work/caller.err" >&2
    echo "outside caller $caller failed" >&2
    exit 1
  fi
  grep -q '^panel demo: [1-9][0-9]* colour modes$' "$work/caller.out" \
    || { cat "$work/caller.out" >&2; echo "no colour modes of the example panel" >&2; exit 1; }
  if [ "$device" -eq 1 ]; then
    # The device's configuration reached the library: the double's log level
    # 2 lets an information message of the service through liblog, and its
    # log mask the information messages of the database through its handler.
    grep -q 'VelkModeParser::GetVelkKezInterface():[0-9]* Invalid major_version 2 minor_version 1' "$work/caller.err" \
      || { echo "no level-2 message through liblog: the device's log level was not read" >&2; exit 1; }
    grep -q '^I/display: XmlDatabase::' "$work/caller.err" \
      || { echo "no information message through the device's debug-log handler" >&2; exit 1; }
  fi
  cp "$work/caller.out" "$work/caller.first"
done
cat "$work/caller.first"
echo "outside caller (pkg-config and find_package) passed"

# velkcal as installed: found beside the library, with its man page,
# completion and schemas.
velkcal_files=(bin/velkcal share/man/man1/velkcal.1
  share/bash-completion/completions/velkcal
  share/velkcal/schema/modes.schema.json)
if [ "$tools" = ON ]; then
  for f in "${velkcal_files[@]}"; do
    test -e "$prefix/$f" || { echo "not installed: $f" >&2; exit 1; }
  done
  "${emulator[@]}" "$prefix/bin/velkcal" --version
  "${emulator[@]}" "$prefix/bin/velkcal" modes --root "$top/examples/device" \
    --panel demo >/dev/null
  bash -n "$prefix/share/bash-completion/completions/velkcal"
  if command -v man >/dev/null; then
    man -l "$prefix/share/man/man1/velkcal.1" >/dev/null 2>&1 ||
      { echo "the man page does not format" >&2; exit 1; }
  fi
  echo "installed velkcal passed"
fi

# The Python package as installed (native builds only: a cross build has no
# interpreter of the target): found in the prefix's Python directory, the
# library found through its module's RPATH, an array outliving its panel.
python_dir=$prefix/lib/python3/dist-packages
if [ "$tools" = ON ] && [ -z "$target" ]; then
  test -e "$python_dir/velk/__init__.pyi" || { echo "not installed: the velk package" >&2; exit 1; }
  PYTHONPATH=$python_dir /usr/bin/python3 -c '
import gc, sys, velk
panel = velk.Panel("demo", root=sys.argv[1], combine=True)
table = panel.modes[0].asset("PostBlendGC").table
del panel
gc.collect()
assert table.shape[0] == 3, table.shape
print("installed velk passed:", velk.__file__)
' "$top/examples/device"
fi

if [ "$device" -eq 1 ]; then
  exit 0
fi
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
for deb in "$build"/*.deb; do
  dpkg-deb --info "$deb" | grep -E '^ (Package|Architecture|Depends):'
  arch=$(dpkg-deb --field "$deb" Architecture)
  if [ "$arch" != "$deb_arch" ]; then
    echo "$deb is labelled $arch, but holds $deb_arch code" >&2
    exit 1
  fi
done
velkcal_deb=$(ls "$build"/velkcal_*.deb)
velkcal_contents=$(dpkg-deb -c "$velkcal_deb")
for f in "${velkcal_files[@]}"; do
  grep -q "\./usr/$f\$" <<<"$velkcal_contents" ||
    { echo "$velkcal_deb lacks $f" >&2; exit 1; }
done
echo "the velkcal package holds the tool, its man page and its completion"
if [ -z "$target" ]; then
  python_deb=$(ls "$build"/python3-velk_*.deb)
  python_contents=$(dpkg-deb -c "$python_deb")
  grep -q '\./usr/lib/python3/dist-packages/velk/_velk\..*\.so$' <<<"$python_contents" ||
    { echo "$python_deb lacks the module" >&2; exit 1; }
  echo "the python3-velk package holds the module"
fi
