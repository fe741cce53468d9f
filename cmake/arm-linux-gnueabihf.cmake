# Cross build for 32-bit ARM hard-float (Raspberry Pi OS armhf) with
# Debian's g++-arm-linux-gnueabihf. Test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Static programs need no ARM loader or libraries at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Debian's armhf libpng and zlib (multiarch: dpkg --add-architecture armhf,
# apt-get install libpng-dev:armhf), linked statically. Without them the
# emulated board says what to install.
if(EXISTS /usr/lib/arm-linux-gnueabihf/libpng16.a AND EXISTS /usr/lib/arm-linux-gnueabihf/libz.a)
  set(PNG_LIBRARY /usr/lib/arm-linux-gnueabihf/libpng16.a CACHE FILEPATH "")
  set(ZLIB_LIBRARY /usr/lib/arm-linux-gnueabihf/libz.a CACHE FILEPATH "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)
