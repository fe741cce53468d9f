#!/usr/bin/env bash
# Makes the Debian package from the cross build for 32-bit ARM hard-float
# (cmake --workflow --preset arm-package, in build-arm/) and checks it: an
# armhf package that holds oled_demo, oled_check and oled_show as ARM
# programs (static: oled_show carries stb_image), the board's library, the
# headers and the package files, the Python module oled128 for the Pi's
# Python 3.11 (an ARM module that needs only the C library), and not the
# emulated board.
# Then builds examples/hello_panel and examples/frame_rate for ARM against
# the unpacked package, with its CMake package, and hello_panel with its
# pkg-config file.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

stage() { printf '\n=== package check: %s ===\n' "$*"; }
fail() {
  echo "package check: $*" >&2
  exit 1
}

stage "cmake --workflow --preset arm-package"
cmake --workflow --preset arm-package

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build-arm/CPackConfig.cmake)
deb=build-arm/oled128_${version}_armhf.deb
[ -f "$deb" ] || fail "no $deb"

stage "dpkg-deb --info $deb"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = oled128 ] || fail "package name: $(field Package)"
[ "$(field Architecture)" = armhf ] || fail "architecture: $(field Architecture)"
[ "$(field Depends)" = libc6 ] || fail "depends: $(field Depends)"
[ "$(field Maintainer)" = "oled128 developers" ] || fail "maintainer: $(field Maintainer)"
[ "$(field Recommends)" = "python3 (>= 3.11), python3 (<< 3.12)" ] ||
  fail "recommends: $(field Recommends)"

stage "dpkg-deb --contents $deb"
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
printf '%s\n' "$contents"
expected=(
  ./usr/bin/oled_demo ./usr/bin/oled_check ./usr/bin/oled_show
  ./usr/lib/liboled.a ./usr/lib/liboled_kernel_linux.a
  ./usr/lib/cmake/oled128/oled128Config.cmake
  ./usr/lib/cmake/oled128/oled128ConfigVersion.cmake
  ./usr/lib/cmake/oled128/oled128Targets.cmake
  ./usr/lib/pkgconfig/oled128.pc
  ./usr/lib/python3/dist-packages/oled128/__init__.py
  ./usr/lib/python3/dist-packages/oled128/_board.cpython-311-arm-linux-gnueabihf.so
  ./usr/share/oled128/examples/status.py ./usr/share/oled128/examples/oled-status.service
)
for header in oled/oled.h oled/options.h oled/error.h oled/panel.h oled/canvas.h oled/target.h \
              oled/colours.h DEV_Config.h dev_hardware_SPI.h dev_hardware_i2c.h kernel.h \
              kernel_calls.h spi_link.h i2c_link.h sysfs_gpio.h OLED_Driver.h ssd1351.h \
              OLED_GFX.h OLED_Colors.h ASCII_Font.h fonts.h; do
  expected+=("./usr/include/oled128/$header")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "not in the package: $file"
done
for file in ./usr/lib/liboled_sim.a ./usr/include/oled128/board.h \
            ./usr/lib/cmake/oled128/oled128SimTargets.cmake ./usr/lib/pkgconfig/oled128-sim.pc \
            ./usr/lib/python3/dist-packages/oled128/sim.cpython-311-arm-linux-gnueabihf.so; do
  if grep -qxF "$file" <<<"$contents"; then
    fail "the emulated board is in the package: $file"
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/oled128-package.XXXXXX")
cleanup() {
  local status=$?
  if [ $status -eq 0 ]; then
    rm -rf "$tmp"
  else
    echo "package check: left $tmp" >&2
  fi
}
trap cleanup EXIT
dpkg-deb --extract "$deb" "$tmp/root"

stage "the packaged oled_demo"
description=$(file "$tmp/root/usr/bin/oled_demo")
echo "$description"
grep -q 'ELF 32-bit LSB executable, ARM, EABI5' <<<"$description" || fail "oled_demo is not an ARM program"
for program in oled_check oled_show; do
  file "$tmp/root/usr/bin/$program" | grep -q 'ELF 32-bit LSB executable, ARM, EABI5' ||
    fail "$program is not an ARM program"
done
# Static: nothing to load at run time (no libstb, no libc on the Pi's side).
file "$tmp/root/usr/bin/oled_show" | grep -q 'statically linked' ||
  fail "oled_show is not static: $(file "$tmp/root/usr/bin/oled_show")"
# Optimised and stripped: no symbols, no debugging information.
for program in oled_demo oled_check oled_show; do
  file "$tmp/root/usr/bin/$program" | grep -q ', stripped$' || fail "$program is not stripped"
done
# Of the three stored images it carries the one it shows: the bytes of a row
# from the middle of each, looked for in the program.
images=$(python3 - "$src/graphics/tables/ASCII_Font.cpp" "$tmp/root/usr/bin/oled_demo" <<'PY'
import re, sys
source = open(sys.argv[1]).read()
program = open(sys.argv[2], "rb").read()
for name in ("gImage_bmp1", "gImage_bmp2", "gImage_bmp3"):
    table = source[source.index(name + "[32768] = {"):]
    row = table[table.index("// row 64"):]
    values = re.findall(r"0x([0-9A-F]{2})", row)[:256]
    if bytes(int(v, 16) for v in values) in program:
        print(name)
PY
)
[ "$images" = gImage_bmp2 ] || fail "oled_demo carries the stored images ${images//$'\n'/, }"

stage "the packaged Python module"
module=$tmp/root/usr/lib/python3/dist-packages/oled128/_board.cpython-311-arm-linux-gnueabihf.so
description=$(file "$module")
echo "$description"
grep -q 'ELF 32-bit LSB shared object, ARM, EABI5.*, stripped$' <<<"$description" ||
  fail "the module is not a stripped ARM shared object"
# Its one entry, and no library beyond the C library's (the C++ library is
# inside it; python3 itself answers Python's calls).
exported=$(arm-linux-gnueabihf-nm -D --defined-only "$module" | awk '{print $3}')
[ "$exported" = PyInit__board ] || fail "the module exports: ${exported//$'\n'/ }"
needed=$(arm-linux-gnueabihf-readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
[ "$needed" = "$(printf '%s\n' ld-linux-armhf.so.3 libc.so.6 libm.so.6)" ] ||
  fail "the module needs ${needed//$'\n'/ }"

stage "examples/ for ARM against the unpacked package"
cmake -S "$src/examples" -B "$tmp/examples" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/arm-linux-gnueabihf.cmake" \
  -DCMAKE_PREFIX_PATH="$tmp/root/usr" -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$tmp/examples" --target hello_panel frame_rate
for program in hello_panel frame_rate; do
  description=$(file "$tmp/examples/$program")
  echo "$description"
  grep -q 'ELF 32-bit LSB executable, ARM, EABI5' <<<"$description" ||
    fail "$program is not an ARM program"
done

stage "hello_panel.cpp for ARM with the packaged oled128.pc"
# Only the package's .pc files: none of the build machine's.
pc_flags=$(PKG_CONFIG_LIBDIR=$tmp/root/usr/lib/pkgconfig pkg-config --cflags --libs oled128)
# shellcheck disable=SC2086 # the flags are words
arm-linux-gnueabihf-g++ -std=c++17 -Wall -Wextra -Werror -static "$src/examples/hello_panel.cpp" \
  $pc_flags -o "$tmp/hello_panel_pc"
file "$tmp/hello_panel_pc" | grep -q 'ELF 32-bit LSB executable, ARM, EABI5' ||
  fail "hello_panel (pkg-config) is not an ARM program"

stage "passed"
