# Cross-builds for the ARM64 handhelds with Debian's cross compiler and the
# arm64 multiarch libraries (dpkg --add-architecture arm64); tests and
# gtest discovery run through qemu-user, since binfmt may be missing.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")
# -L /usr/aarch64-linux-gnu would mix that C library with the multiarch one.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
