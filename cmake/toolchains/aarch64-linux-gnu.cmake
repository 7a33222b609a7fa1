# Cross build for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and the arm64 multiarch development packages.
#
#   cmake -S . -B build/aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
#
# Debian puts the arm64 development files under /usr/lib/aarch64-linux-gnu
# and /usr/include, not under the cross toolchain's own root, so the search
# root holds "/" as well as /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's cross pkg-config wrapper knows the arm64 .pc directories.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config of the target")

# Test programs run under user-mode emulation, started explicitly so that
# nothing depends on the kernel's binfmt registration. The emulator is given
# no library prefix (-L): the loader and the C library then both come from
# the arm64 multiarch packages, which is the pairing that forks and threads
# need.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
