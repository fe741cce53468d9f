# The Debian package: oled_demo, oled_check and oled_show, the layers' library with
# the kernel seam for the board, their headers and the package files (the
# install components runtime and development), and the Python module
# oled128 with the status display's example and unit where the build made
# the module (the component python: a cross build needs Python's headers
# for the target, libpython3.11-dev:armhf). The emulated board is left out:
# it is for development machines and would need libpng.
#
# Made from the cross build for the board: cmake --workflow --preset
# arm-package (armhf) or arm64-package (arm64). The ARM programs are
# static, so the package needs no more than libc6: oled_show carries the
# stb_image it decodes pictures with (libstb.a, from libstb-dev for the
# architecture at build time), so a Pi needs no libstb.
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
is wrong and how to fix it, and oled_show, which shows a PNG, JPEG, BMP or
GIF picture, a text or a stream of raw RGB565 frames on the panel from
the shell.]])
if(TARGET oled128_board)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
The Python 3 module oled128 draws on the panel from Python (PIL images
and numpy arrays too), with a status display for the panel and its
systemd unit in /usr/share/oled128/examples.")
endif()
# Only these components, in one package: a monolithic package would take
# every component.
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET oled128_board)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

# The programs and the library go in stripped.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "oled128 developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
if(TARGET oled128_board)
  # The module is for the one Python its suffix names (cpython-311); the
  # rest of the package needs none.
  string(REGEX MATCH "cpython-3([0-9]+)" oled_cpython "${OLED_PYTHON_SUFFIX}")
  math(EXPR oled_next_minor "${CMAKE_MATCH_1} + 1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "python3 (>= 3.${CMAKE_MATCH_1}), python3 (<< 3.${oled_next_minor})")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-numpy, python3-pil")
endif()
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
