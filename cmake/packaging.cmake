# The Debian package: oled_demo and oled_check, the layers' library with
# the kernel seam for the board, their headers and the package files (the
# install components runtime and development). The emulated board is left out: it
# is for development machines and would need libpng.
#
# Made from the cross build for the board: cmake --workflow --preset
# arm-package (armhf) or arm64-package (arm64). The ARM programs are
# static, so the package needs no more than libc6.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oled128)
set(CPACK_PACKAGE_VENDOR "oled128 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Driver stack for a 128x128 RGB OLED panel on spidev and GPIO")
set(CPACK_PACKAGE_DESCRIPTION [[
User-space driver layers (device access, panel driver, graphics) for a
128x128 full-colour OLED module with an SSD1351-command-set controller
on a Raspberry Pi, as a static library with its headers, a CMake package
(find_package(oled128)) and a pkg-config file (oled128), and the
demonstration program oled_demo with oled_check, a read-only look at the
board (SPI device, GPIO chip and base, lines, permissions) that says what
is wrong and how to fix it.]])
# Only these components, in one package: a monolithic package would take
# every component.
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

# The programs and the library go in stripped.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "oled128 developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The architecture of the cross build's target: CPack would otherwise take
# that of the machine that builds the package.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  # The 32-bit toolchain in cmake/ is hard-float.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
endif()

include(CPack)
