# Cross-build for 32-bit ARM (Debian armhf) on a Debian host:
#
#   cmake -S . -B build/armhf -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake \
#     -DKE_BUILD_BENCHMARKS=OFF -DKE_JVM_TESTS=OFF
#   ctest --test-dir build/armhf
#
# The compiler is Debian's arm-linux-gnueabihf g++; the libraries are the
# armhf builds of Debian's -dev packages, installed beside the host's through
# `dpkg --add-architecture armhf` (scripts/install-deps does all of it), so
# they are found under the host's root in their multiarch directories: no
# CMAKE_FIND_ROOT_PATH and no sysroot. protoc stays the host's. Tests run
# under qemu-user with the host root as the loader's prefix: the armhf loader
# and libraries of multiarch are there (the cross toolchain's own sysroot
# pairs a different glibc build and crashes).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/)
# pkg-config reads only the armhf .pc files (and the architecture-free ones).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
# GCC notes on every std::pair / std::vector of 64-bit members that their
# parameter passing changed in GCC 7; nothing here mixes code from before it.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
# Programs run on the build machine (protoc) come from the host's PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
