# Cross build for 64-bit ARM (Raspberry Pi OS arm64, the default on the
# Pi 3, 4 and 5) with Debian's g++-aarch64-linux-gnu. Test programs run
# under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Static programs need no loader or libraries at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Debian's arm64 libpng and zlib (multiarch: dpkg --add-architecture arm64,
# apt-get install libpng-dev:arm64), linked statically. Without them the
# emulated board says what to install.
if(EXISTS /usr/lib/aarch64-linux-gnu/libpng16.a AND EXISTS /usr/lib/aarch64-linux-gnu/libz.a)
  set(PNG_LIBRARY /usr/lib/aarch64-linux-gnu/libpng16.a CACHE FILEPATH "")
  set(ZLIB_LIBRARY /usr/lib/aarch64-linux-gnu/libz.a CACHE FILEPATH "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
