#!/usr/bin/env bash
# Makes the Debian package for one architecture of the Pi from its cross
# build and checks it: bash .ci/package_check.sh [armhf|arm64] (armhf when
# none is named). armhf: 32-bit ARM hard-float (cmake --workflow --preset
# arm-package, in build-arm/); arm64: 64-bit ARM (arm64-package, in
# build-arm64/). A package of that architecture that holds oled_demo,
# oled_check and oled_show as static, stripped programs for it that run
# (under qemu-user; oled_show carries stb_image), the board's library, the
# headers and the package files, the Python module oled128 for the Pi's
# Python 3.11 (a module that needs only the C library), the status
# display's example and unit, and not the emulated board. Then builds examples/hello_panel and
# examples/frame_rate for the same target against the unpacked package,
# with its CMake package, and hello_panel with its pkg-config file.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

arch=${1:-armhf}
stage() { printf '\n=== package check (%s): %s ===\n' "$arch" "$*"; }
fail() {
  echo "package check ($arch): $*" >&2
  exit 1
}

# What each architecture is built with, and what file(1) says of its programs.
case $arch in
  armhf)
    preset=arm build=build-arm triplet=arm-linux-gnueabihf qemu=qemu-arm
    elf='ELF 32-bit LSB executable, ARM, EABI5'
    shared='ELF 32-bit LSB shared object, ARM, EABI5'
    needs='ld-linux-armhf.so.3 libc.so.6 libm.so.6' # the module's libraries
    ;;
  arm64)
    preset=arm64 build=build-arm64 triplet=aarch64-linux-gnu qemu=qemu-aarch64
    elf='ELF 64-bit LSB executable, ARM aarch64'
    shared='ELF 64-bit LSB shared object, ARM aarch64'
    needs='libc.so.6' # the module's libraries: libm is in libc there
    ;;
  *) fail "no such architecture: use armhf or arm64" ;;
esac
python_dir=./usr/lib/python3/dist-packages/oled128

stage "cmake --workflow --preset $preset-package"
cmake --workflow --preset "$preset-package"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$build/oled128_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb"

stage "dpkg-deb --info $deb"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = oled128 ] || fail "package name: $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture: $(field Architecture)"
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
  ./usr/share/doc/oled128/LICENSE ./usr/share/doc/oled128/NOTICE
  ./usr/share/doc/oled128/OFL-Terminus.txt
  "$python_dir/__init__.py" "$python_dir/_board.cpython-311-$triplet.so"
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
            "$python_dir/sim.cpython-311-$triplet.so"; do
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

stage "the packaged oled_demo, oled_check and oled_show"
# (Static: oled_show carries stb_image too, so no libstb is needed.)
for program in oled_demo oled_check oled_show; do
  description=$(file "$tmp/root/usr/bin/$program")
  echo "$description"
  grep -qF "$elf" <<<"$description" || fail "$program is not a program for $arch"
  # Static: the Pi needs no loader or libraries of this architecture.
  grep -qF ', statically linked' <<<"$description" || fail "$program is not static"
  # Optimised and stripped: no symbols, no debugging information.
  grep -q ', stripped$' <<<"$description" || fail "$program is not stripped"
  # It runs: its usage, status 0.
  help=$("$qemu" "$tmp/root/usr/bin/$program" --help) || fail "$qemu $program --help: status $?"
  first=$(head -n 1 <<<"$help")
  echo "$qemu $program --help: $first"
  case $first in
    "usage: $program "*) ;;
    *) fail "$qemu $program --help says: $first" ;;
  esac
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
module=$tmp/root/$python_dir/_board.cpython-311-$triplet.so
description=$(file "$module")
echo "$description"
grep -qF "$shared" <<<"$description" && grep -q ', stripped$' <<<"$description" ||
  fail "the module is not a stripped shared object for $arch"
# Its one entry, and no library beyond the C library's (the C++ library is
# inside it; python3 itself answers Python's calls).
exported=$("$triplet-nm" -D --defined-only "$module" | awk '{print $3}')
[ "$exported" = PyInit__board ] || fail "the module exports: ${exported//$'\n'/ }"
needed=$("$triplet-readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
[ "$needed" = "$(tr ' ' '\n' <<<"$needs")" ] ||
  fail "the module needs ${needed//$'\n'/ }"

stage "examples/ for $arch against the unpacked package"
cmake -S "$src/examples" -B "$tmp/examples" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/$triplet.cmake" \
  -DCMAKE_PREFIX_PATH="$tmp/root/usr" -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$tmp/examples" --target hello_panel frame_rate
for program in hello_panel frame_rate; do
  description=$(file "$tmp/examples/$program")
  echo "$description"
  grep -qF "$elf" <<<"$description" || fail "$program is not a program for $arch"
done

stage "hello_panel.cpp for $arch with the packaged oled128.pc"
# Only the package's .pc files: none of the build machine's.
pc_flags=$(PKG_CONFIG_LIBDIR=$tmp/root/usr/lib/pkgconfig pkg-config --cflags --libs oled128)
# shellcheck disable=SC2086 # the flags are words
"$triplet-g++" -std=c++17 -Wall -Wextra -Werror -static "$src/examples/hello_panel.cpp" \
  $pc_flags -o "$tmp/hello_panel_pc"
file "$tmp/hello_panel_pc" | grep -qF "$elf" || fail "hello_panel (pkg-config) is not a program for $arch"

stage "passed"
