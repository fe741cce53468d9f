#!/usr/bin/env bash
# Installs the project into a scratch prefix and builds programs against
# what was installed, as another project would: the examples/ project with
# find_package(oled128), and the same sources with pkg-config. Runs the
# emulated-board builds: hello_panel_sim must leave the panel's PNG, and
# frame_rate_sim must print its frames a second.
# The scratch directory is removed on success and kept on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

stage() { printf '\n=== install check: %s ===\n' "$*"; }
fail() {
  echo "install check: $*" >&2
  exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/oled128-install.XXXXXX")
cleanup() {
  local status=$?
  if [ $status -eq 0 ]; then
    rm -rf "$tmp"
  else
    echo "install check: left $tmp" >&2
  fi
}
trap cleanup EXIT
prefix=$tmp/prefix
cxx=${CXX:-g++}
warnings=(-std=c++17 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)

# A file that starts with the PNG signature.
is_png() { [ -f "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

stage "build"
# As the README builds it for an install.
cmake -S "$src" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLED_WERROR=ON \
  -DOLED_BUILD_TESTS=OFF -DOLED_BUILD_BENCH=OFF >/dev/null
cmake --build "$tmp/build"

stage "install into $prefix"
cmake --install "$tmp/build" --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$tmp/build/CMakeCache.txt")
includedir=$(sed -n 's/^CMAKE_INSTALL_INCLUDEDIR:PATH=//p' "$tmp/build/CMakeCache.txt")
expected=(
  bin/oled_demo bin/oled_check
  "$libdir"/liboled.a "$libdir"/liboled_kernel_linux.a "$libdir"/liboled_sim.a
  "$libdir"/cmake/oled128/oled128Config.cmake
  "$libdir"/cmake/oled128/oled128ConfigVersion.cmake
  "$libdir"/cmake/oled128/oled128Targets.cmake
  "$libdir"/cmake/oled128/oled128SimTargets.cmake
  "$libdir"/pkgconfig/oled128.pc "$libdir"/pkgconfig/oled128-sim.pc
)
for header in oled/oled.h oled/options.h oled/error.h oled/panel.h oled/canvas.h oled/target.h \
              oled/colours.h DEV_Config.h dev_hardware_SPI.h dev_hardware_i2c.h kernel.h \
              kernel_calls.h spi_link.h i2c_link.h sysfs_gpio.h OLED_Driver.h ssd1351.h OLED_GFX.h \
              ASCII_Font.h fonts.h board.h panel_model.h png_file.h output_file.h; do
  expected+=("$includedir/oled128/$header")
done
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
# Nothing but oled_check and oled_demo in bin: no tests, benchmarks or tools.
programs=$(cd "$prefix/bin" && ls | tr '\n' ' ')
[ "$programs" = "oled_check oled_demo " ] || fail "unexpected programs installed: $programs"

stage "examples/ with find_package(oled128)"
cmake -S "$src/examples" -B "$tmp/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$tmp/examples"
# hello_panel shows no stored image: linked with --gc-sections, it carries none.
if nm "$tmp/examples/hello_panel" | grep -q gImage_bmp; then
  fail "hello_panel carries the stored images it never shows"
fi
mkdir -p "$tmp/run"
(cd "$tmp/run" && "$tmp/examples/hello_panel_sim") || fail "hello_panel_sim exited with status $?"
is_png "$tmp/run/hello_panel_sim.png" || fail "hello_panel_sim left no PNG"
# A few frames: the default build's byte link takes seconds a frame on the
# modelled Pi 3, and the emulator works through each of its calls.
[ -x "$tmp/examples/frame_rate" ] || fail "no frame_rate for the board"
# Two panels at once on the emulated board that carries both: a PNG each.
(cd "$tmp/run" && "$tmp/examples/two_panels_sim" 2 --link=burst) ||
  fail "two_panels_sim exited with status $?"
is_png "$tmp/run/two_panels_sim.png" && is_png "$tmp/run/two_panels_sim.1.png" ||
  fail "two_panels_sim left not both PNGs"
rate=$("$tmp/examples/frame_rate_sim" 3) || fail "frame_rate_sim exited with status $?"
echo "frame_rate_sim: $rate"
grep -Eq '^3 frames in [0-9]+\.[0-9]{3} s: [0-9]+\.[0-9] frames a second$' <<<"$rate" ||
  fail "frame_rate_sim printed \"$rate\""

stage "hello_panel.cpp with pkg-config"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
mkdir -p "$tmp/pc"
# shellcheck disable=SC2046 # the flags are words
"$cxx" "${warnings[@]}" "$src/examples/hello_panel.cpp" \
  $(pkg-config --cflags --libs oled128) -o "$tmp/pc/hello_panel"
# shellcheck disable=SC2046
"$cxx" "${warnings[@]}" "$src/examples/hello_panel.cpp" "$src/examples/panel_picture_at_exit.cpp" \
  $(pkg-config --cflags --libs oled128-sim) -o "$tmp/pc/hello_panel_sim"
OLED_SIM_PNG=$tmp/pc/hello.png "$tmp/pc/hello_panel_sim" || fail "hello_panel_sim (pkg-config) exited with status $?"
is_png "$tmp/pc/hello.png" || fail "hello_panel_sim (pkg-config) left no PNG"

stage "frame_rate.cpp with pkg-config"
# shellcheck disable=SC2046
"$cxx" "${warnings[@]}" -I"$src/examples" "$src/examples/frame_rate.cpp" \
  "$src/examples/frame_clock_board.cpp" $(pkg-config --cflags --libs oled128) -o "$tmp/pc/frame_rate"
# shellcheck disable=SC2046
"$cxx" "${warnings[@]}" -I"$src/examples" "$src/examples/frame_rate.cpp" \
  "$src/examples/frame_clock_sim.cpp" $(pkg-config --cflags --libs oled128-sim) -o "$tmp/pc/frame_rate_sim"
rate=$("$tmp/pc/frame_rate_sim" 3) || fail "frame_rate_sim (pkg-config) exited with status $?"
grep -Eq '^3 frames in [0-9]+\.[0-9]{3} s: [0-9]+\.[0-9] frames a second$' <<<"$rate" ||
  fail "frame_rate_sim (pkg-config) printed \"$rate\""

stage "passed"
