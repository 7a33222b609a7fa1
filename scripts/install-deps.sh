#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#
#   scripts/install-deps.sh            everything the test suite needs: the
#                                      host's compilers, tools and libraries,
#                                      and for the aarch64 build the cross
#                                      toolchain, the emulator and the arm64
#                                      development packages (adding the arm64
#                                      architecture to dpkg when it is missing)
#   scripts/install-deps.sh --example  only what building the library and
#                                      velkcal and running the example needs
#
# Uses sudo when not run as root, and keeps apt from asking questions through
# it (sudo drops the environment, so the setting is passed on the command).
set -euo pipefail

example=0
case "${1:-}" in
  "") ;;
  --example) example=1 ;;
  *) echo "usage: $0 [--example]" >&2; exit 2 ;;
esac

native=$(dpkg --print-architecture)
cross=arm64

# Packages for the build machine's architecture: the example's, then the
# rest of the test suite's.
example_packages=(
  cmake ninja-build pkg-config g++ libtinyxml2-dev libglib2.0-dev
)
packages=(
  "${example_packages[@]}"
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  android-liblog-dev
  g++-aarch64-linux-gnu qemu-user
  chromium
  python3-dev python3-numpy
)
# Packages of the aarch64 target: its libraries, and the pkg-config wrapper
# of its triplet (aarch64-linux-gnu-pkg-config, from pkgconf).
cross_packages=(
  libtinyxml2-dev libglib2.0-dev libgtest-dev libgmock-dev android-liblog-dev
  pkgconf
)
# Packages of no architecture (headers only, or Python), which serve both
# builds and are asked for by their plain name: the example's, then the
# rest of the test suite's.
example_common_packages=(
  nlohmann-json3-dev
)
common_packages=(
  "${example_common_packages[@]}" pybind11-dev python3-pytest
)

if [ "$example" -eq 1 ]; then
  packages=("${example_packages[@]}")
  common_packages=("${example_common_packages[@]}")
  cross=$native  # no cross packages
fi

# Every package is asked for with its architecture: once both are installed,
# dpkg-query reports both for an unqualified name, and a name installed for
# one architecture only would pass for the other.
wanted=()
for p in "${packages[@]}"; do
  wanted+=("$p:$native")
done
if [ "$native" != "$cross" ]; then
  for p in "${cross_packages[@]}"; do
    wanted+=("$p:$cross")
  done
fi

wanted+=("${common_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
if [ "$native" != "$cross" ] && ! dpkg --print-foreign-architectures | grep -qx "$cross"; then
  echo "Adding the $cross architecture"
  $sudo dpkg --add-architecture "$cross"
fi
echo "Installing ${#missing[@]} packages: ${missing[*]}"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -q)
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
