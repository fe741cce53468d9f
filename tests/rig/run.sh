#!/usr/bin/env bash
# The rig: Debian 12's own kernels booted on QEMU's Raspberry Pi machines,
# the real ARM programs run there, and the kernel's record of what reached
# the pins and the SPI bus compared with the emulated board's.
#
# Usage: tests/rig/run.sh [OPTION...]
#   --machine M      raspi2b, raspi3b or both (default: both)
#   --build LIST     names from tests/rig/builds.txt, comma-separated, or
#                    all (default)
#   --stop LIST      how each run of oled_demo ends, comma-separated, each
#                    a run of its own: full (the whole demo), bytes:N
#                    (Ctrl-C once spidev has sent N bytes) or ms:N (Ctrl-C
#                    after N ms); for every build
#   --stop-byte LIST the same for the byte link's builds only (default:
#                    ms:500,bytes:1500,bytes:40000)
#   --stop-burst LIST the same for the burst link's (default:
#                    full,ms:500,bytes:40000)
#   --stop-of NAME=LIST  the same for build NAME alone, over the two above;
#                    may be given for several builds. A build of
#                    two_panels or oled_show always runs whole
#   --bits-kb N      trace buffer for the clocked lines of the burst link,
#                    in KiB (default 65536: the start-up and two fills;
#                    half as much again for two_panels, all its bytes)
#   --trace-kb N     trace buffer for the rest of the record, in KiB
#                    (default 131072; the byte link's whole demo needs 262144)
#   --no-situations  leave out the held line, the exported lines and the
#                    boot without the spidev node
#   --cache DIR      downloaded packages (default: $OLED_RIG_CACHE, else
#                    $XDG_CACHE_HOME/oled128-rig, else ~/.cache/oled128-rig)
#   --out DIR        results (default: build/rig/out)
#   --timeout S      the longest a boot may take (default 5400)
# Needs Debian 12 (or a system with its packages), root or sudo for
# apt-get; a second run with the same cache needs no network.
# Exit status: 0 no difference, 1 a difference, 2 the rig could not run.
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
machines=(raspi2b raspi3b)
build_list=all
stop_byte=ms:500,bytes:1500,bytes:40000
stop_burst=full,ms:500,bytes:40000
bits_kb=65536
trace_kb=131072
situations=1
declare -A stop_of
cache=${OLED_RIG_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oled128-rig}
out=$repo/build/rig/out
boot_timeout=5400

die() { echo "run.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --machine)
      case ${2:-} in
        both) machines=(raspi2b raspi3b) ;;
        raspi2b|raspi3b) machines=("$2") ;;
        *) die "--machine takes raspi2b, raspi3b or both" ;;
      esac
      shift 2 ;;
    --build) build_list=${2:?--build takes a list}; shift 2 ;;
    --stop) stop_byte=${2:?--stop takes a list}; stop_burst=$2; shift 2 ;;
    --stop-byte) stop_byte=${2:?--stop-byte takes a list}; shift 2 ;;
    --stop-burst) stop_burst=${2:?--stop-burst takes a list}; shift 2 ;;
    --stop-of)
      [[ ${2:-} =~ ^([^=]+)=(.+)$ ]] || die "--stop-of takes NAME=LIST"
      stop_of[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
      shift 2 ;;
    --bits-kb) bits_kb=${2:?--bits-kb takes a number}; shift 2 ;;
    --trace-kb) trace_kb=${2:?--trace-kb takes a number}; shift 2 ;;
    --no-situations) situations=0; shift ;;
    --cache) cache=${2:?--cache takes a folder}; shift 2 ;;
    --out) out=${2:?--out takes a folder}; shift 2 ;;
    --timeout) boot_timeout=${2:?--timeout takes seconds}; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done
[[ $bits_kb =~ ^[0-9]+$ ]] || die "--bits-kb takes a number"
[[ $trace_kb =~ ^[1-9][0-9]*$ ]] || die "--trace-kb takes a number"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for stop in ${stop_byte//,/ } ${stop_burst//,/ } ${stop_of[*]//,/ }; do
  [[ $stop =~ ^(full|bytes:[0-9]+|ms:[0-9]+)$ ]] || die "--stop: $stop is not full, bytes:N or ms:N"
done

# --- the builds table -------------------------------------------------------
declare -A cmake_options program_args program_of arch_of
names=()
while IFS='|' read -r name options arguments program arch; do
  name=$(echo $name)
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  options=$(echo $options)
  arguments=$(echo $arguments)
  program=$(echo $program)
  arch=$(echo $arch)
  names+=("$name")
  [ "$options" = - ] && options=""
  [ "$arguments" = - ] && arguments=""
  [ -z "$program" ] || [ "$program" = - ] && program=oled_demo
  [ -z "$arch" ] || [ "$arch" = - ] && arch=armhf
  [[ $program =~ ^(oled_demo|two_panels|oled_show)$ ]] || die "builds.txt: $name: no program $program"
  [[ $arch =~ ^(armhf|arm64)$ ]] || die "builds.txt: $name: no architecture $arch"
  cmake_options[$name]=$options
  program_args[$name]=$arguments
  program_of[$name]=$program
  arch_of[$name]=$arch
done <"$here/builds.txt"
if [ "$build_list" = all ]; then
  builds=("${names[@]}")
else
  builds=()
  for name in ${build_list//,/ }; do
    [ -n "${cmake_options[$name]+set}" ] || die "no build $name in tests/rig/builds.txt"
    builds+=("$name")
  done
fi
for name in "${!stop_of[@]}"; do
  [ -n "${cmake_options[$name]+set}" ] || die "--stop-of: no build $name in tests/rig/builds.txt"
done
is_chardev() { [[ " ${cmake_options[$1]} ${program_args[$1]} " =~ (OLED_GPIO=chardev|--gpio=chardev)\  ]]; }
is_burst() { [[ " ${cmake_options[$1]} ${program_args[$1]} " =~ (OLED_LINK=burst|--link=burst)\  ]]; }
is_two() { [ "${program_of[$1]}" = two_panels ]; }
is_demo() { [ "${program_of[$1]}" = oled_demo ]; }
# two_panels and oled_show run whole; oled_check (which takes the device
# flags alone) is run for the builds of oled_demo.
runs_whole() { ! is_demo "$1"; }
# The 64-bit builds run on the 64-bit kernel alone (raspi3b); the 32-bit
# ones on both.
runs_on() { [ "${arch_of[$1]}" = armhf ] || [ "$2" = raspi3b ]; }
# A build's program arguments as words, each word's backslash escapes
# (printf %b: \040 a space) made into what they stand for, as the guest's
# init does.
arguments_of() {
  local word
  words=()
  for word in ${program_args[$1]}; do
    words+=("$(printf %b "$word")")
  done
}
# The SPI device of a build, and whether its emulated board carries the
# second panel: two_panels drives both, a build on /dev/spidev0.1 the
# second.
device_of() {
  local device=/dev/spidev0.0 word
  for word in ${program_args[$1]}; do
    [[ $word == --spi-device=* ]] && device=${word#--spi-device=}
  done
  echo "$device"
}
panels_of() { { is_two "$1" || [ "$(device_of "$1")" = /dev/spidev0.1 ]; } && echo 2 || echo 1; }
# Whether an oled_demo build is on panel 0's own lines (D/C BCM 24, reset
# 25): the held line and the exported lines are those.
on_panel0_lines() { is_demo "$1" && [ "$(device_of "$1")" = /dev/spidev0.0 ] &&
  [[ ! " ${program_args[$1]} " =~ \ --(dc|reset)= ]]; }
chosen=("${machines[@]}")
machines=()
for machine in "${chosen[@]}"; do
  ran=0
  for name in "${builds[@]}"; do runs_on "$name" "$machine" && ran=1; done
  if [ $ran = 1 ]; then
    machines+=("$machine")
  else
    echo "rig: no build of ${builds[*]} runs on $machine (64-bit builds run on raspi3b alone)"
  fi
done
[ ${#machines[@]} -gt 0 ] || die "no build to run on ${chosen[*]}"

# --- packages -------------------------------------------------------------
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# The foreign architectures first: libstb-dev comes for each (oled_show's
# picture decoder, linked statically), and the kernels from them.
added=0
for arch in armhf arm64; do
  if ! dpkg --print-foreign-architectures | grep -qx $arch; then
    as_root dpkg --add-architecture $arch
    added=1
  fi
done
need=()
for pkg in qemu-system-arm device-tree-compiler cpio g++-arm-linux-gnueabihf \
           g++-aarch64-linux-gnu cmake ninja-build g++ libpng-dev libstb-dev libstb-dev:armhf \
           libstb-dev:arm64 python3; do
  # A package installed for armhf as well needs its architecture named.
  dpkg -s "$pkg" >/dev/null 2>&1 || dpkg -s "$pkg:$(dpkg --print-architecture)" >/dev/null 2>&1 ||
    need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ] || [ $added = 1 ]; then
  as_root apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "rig: installing ${need[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >/dev/null
fi

# Debian's kernels and busybox, downloaded once into the cache.
mkdir -p "$cache/debs"
cached() { compgen -G "$cache/debs/$1" >/dev/null; }
if ! cached 'linux-image-*-armmp_*_armhf.deb' || ! cached 'linux-image-*-arm64_*_arm64.deb' ||
   ! cached 'busybox-static_*_armhf.deb'; then
  echo "rig: downloading Debian's kernels and busybox into $cache/debs"
  if ! apt-cache show linux-image-arm64:arm64 >/dev/null 2>&1; then
    as_root apt-get update -qq
  fi
  kernel_of() { apt-cache depends "$1" | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1; }
  armmp=$(kernel_of linux-image-armmp:armhf)
  arm64=$(kernel_of linux-image-arm64:arm64)
  [ -n "$armmp" ] && [ -n "$arm64" ] || die "apt-cache finds no linux-image-armmp or -arm64"
  (cd "$cache/debs" && apt-get download -q "$armmp" "$arm64" busybox-static:armhf 2>&1 |
     grep -v '^W: Download is performed unsandboxed' || true)
  for deb in 'linux-image-*-armmp_*_armhf.deb' 'linux-image-*-arm64_*_arm64.deb' \
             'busybox-static_*_armhf.deb'; do
    cached "$deb" || die "the download of $deb into $cache/debs failed"
  done
fi
extract() { # DEB: its folder in the cache, unpacked once
  local dir=$cache/extract/$(basename "$1" .deb)
  if [ ! -d "$dir" ]; then
    mkdir -p "$cache/extract"
    rm -rf "$dir.tmp"
    dpkg-deb -x "$1" "$dir.tmp"
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}
newest() { ls -1 $1 | sort -V | tail -n 1; }
armmp_dir=$(extract "$(newest "$cache/debs/linux-image-*-armmp_*_armhf.deb")")
arm64_dir=$(extract "$(newest "$cache/debs/linux-image-*-arm64_*_arm64.deb")")
busybox_dir=$(extract "$(newest "$cache/debs/busybox-static_*_armhf.deb")")

# --- the programs -----------------------------------------------------------
rig_build=$repo/build/rig
mkdir -p "$rig_build" "$out" "$rig_build/files"
# Builds of the same CMake options share the emulated board's build
# (sim-NAME), and of the same options and architecture the ARM build
# (arm-NAME for armhf, arm64-NAME for arm64), NAME the first such build's.
declare -A sim_of arm_of
for name in "${builds[@]}"; do
  for other in "${builds[@]}"; do
    [ "${cmake_options[$other]}" = "${cmake_options[$name]}" ] || continue
    [ -n "${sim_of[$name]+set}" ] || sim_of[$name]=$other
    if [ "${arch_of[$other]}" = "${arch_of[$name]}" ] && [ -z "${arm_of[$name]+set}" ]; then
      arm_of[$name]=$([ "${arch_of[$name]}" = armhf ] && echo arm || echo arm64)-$other
    fi
  done
done
toolchain_of() { [ "$1" = armhf ] && echo arm-linux-gnueabihf || echo aarch64-linux-gnu; }
# The ELF machine of each architecture (e_machine, at byte 18): 40 ARM, 183 AArch64.
elf_machine_of() { [ "$1" = armhf ] && echo 40 || echo 183; }
echo "rig: building ${builds[*]} for ARM and as the emulated board in $rig_build"
for name in "${builds[@]}"; do
  arch=${arch_of[$name]}
  if [ "${arm_of[$name]}" = "$([ "$arch" = armhf ] && echo arm || echo arm64)-$name" ]; then
    dir=$rig_build/${arm_of[$name]}
    # shellcheck disable=SC2086  # the options are words
    cmake -S "$repo" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$(toolchain_of "$arch").cmake" -DOLED_BUILD_SIM=OFF \
      -DOLED_BUILD_TESTS=OFF -DOLED_BUILD_BENCH=OFF -DOLED_BUILD_PYTHON=OFF \
      ${cmake_options[$name]} >/dev/null
    targets=(oled_demo oled_check two_panels)
    grep -q '^OLED_STB_LIBRARY:FILEPATH=.*NOTFOUND' "$dir/CMakeCache.txt" || targets+=(oled_show)
    cmake --build "$dir" --target "${targets[@]}" >/dev/null
  fi
  if [ "${sim_of[$name]}" = "$name" ]; then
    # shellcheck disable=SC2086
    cmake -S "$repo" -B "$rig_build/sim-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DOLED_BUILD_TESTS=OFF -DOLED_BUILD_BENCH=OFF ${cmake_options[$name]} >/dev/null
    targets=(oled_demo_sim oled_check_sim two_panels_sim)
    grep -q '^OLED_STB_LIBRARY:FILEPATH=.*NOTFOUND' "$rig_build/sim-$name/CMakeCache.txt" ||
      targets+=(oled_show_sim)
    cmake --build "$rig_build/sim-$name" --target "${targets[@]}" >/dev/null
  fi
done
for name in "${builds[@]}"; do
  program=$rig_build/${arm_of[$name]}/${program_of[$name]}
  [ -x "$program" ] || die "$name: no ${program_of[$name]} was built for ${arch_of[$name]}" \
    "(oled_show needs libstb-dev:${arch_of[$name]})"
  [ -x "$rig_build/sim-${sim_of[$name]}/${program_of[$name]}_sim" ] ||
    die "$name: no ${program_of[$name]}_sim was built (oled_show_sim needs libstb-dev)"
  # What the guest runs is the architecture's own static program.
  for file in "$program" "$rig_build/${arm_of[$name]}/oled_check"; do
    [ "$(od -An -tu2 -j18 -N2 "$file" | tr -d ' ')" = "$(elf_machine_of "${arch_of[$name]}")" ] ||
      die "$file is not a program for ${arch_of[$name]}"
  done
done
arm-linux-gnueabihf-gcc -static -O2 -Wall -Wextra -o "$rig_build/hold_line" "$here/hold_line.c"
# oled_show's picture: the programs run in the folder that holds it, the
# guest's /rig/files as the emulated board's build/rig/files.
python3 "$here/picture.py" "$rig_build/files/picture.png"

# Each build's reference in build/rig/ref-NAME: the emulated board's whole
# run (the stock board, GPIO 8 held by the SPI controller as on the
# machines, and GPIO 7 too where it carries a second panel), panel 0's
# trace in trace.txt and panel 1's in trace.1.txt, and oled_check on the
# emulated board of each machine where the emulator has one (an empty file
# where it has not).
ref_pids=()
for name in "${builds[@]}"; do
  ref=$rig_build/ref-$name
  sim=$rig_build/sim-${sim_of[$name]}
  program=${program_of[$name]}
  panels=$(panels_of "$name")
  arguments_of "$name"
  mkdir -p "$ref"
  { is_chardev "$name" && echo chardev || echo sysfs; is_burst "$name" && echo burst || echo byte
    echo "${arch_of[$name]}"; } >"$ref/kind"
  echo "$program" >"$ref/program"
  if [ ! -s "$ref/trace.txt" ] || [ "$ref/trace.txt" -ot "$sim/${program}_sim" ] ||
     [ "$ref/trace.txt" -ot "$rig_build/files/picture.png" ] ||
     [ "$(cat "$ref/args" 2>/dev/null)" != "$program ${program_args[$name]}" ]; then
    rm -f "$ref/args" "$ref"/trace*.txt "$ref"/*.png
    (cd "$rig_build/files" &&
       OLED_SIM_SPEED=fast OLED_SIM_LIVE=off OLED_SIM_BOARD=stock OLED_SIM_PANELS=$panels \
       OLED_SIM_TRACE="$ref/trace.txt" OLED_SIM_LOG="$ref/log.txt" OLED_SIM_PNG="$ref/panel.png" \
       "$sim/${program}_sim" "${words[@]}" >"$ref/out" 2>&1 &&
       echo "$program ${program_args[$name]}" >"$ref/args") &
    ref_pids+=($!)
  fi
  for machine in raspi2b raspi3b; do
    : >"$ref/check-$machine.txt"
    is_demo "$name" && runs_on "$name" $machine || continue
    board=$([ $machine = raspi2b ] && echo debian-pi2 || echo debian-pi3-64)
    OLED_SIM_BOARD=$board OLED_SIM_PANELS=$panels "$sim/oled_check_sim" "${words[@]}" \
      >"$ref/check-$machine.txt" 2>/dev/null || true
    grep -q '^options' "$ref/check-$machine.txt" || : >"$ref/check-$machine.txt"
  done
done

# --- the guests ---------------------------------------------------------------
qemu_pids=()
scratch=$(mktemp -d)
cleanup() {
  for pid in "${qemu_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

plan_for() { # MACHINE SPI: the guest's steps, one a line
  local machine=$1 spi=$2 name stop n args bits sysfs_ran=0 first_chardev="" exported_check=""
  local demos=() panel0=() mine=()
  for name in "${builds[@]}"; do
    runs_on "$name" "$machine" || continue
    mine+=("$name")
    is_demo "$name" && demos+=("$name")
    on_panel0_lines "$name" && panel0+=("$name")
  done
  echo "chips"
  if [ "$spi" = nospi ]; then
    for name in "${demos[@]}"; do
      echo "check nospi-check-$name $name ${program_args[$name]}"
    done
    [ ${#demos[@]} -gt 0 ] &&
      echo "demo nospi-run-${demos[0]} ${demos[0]} full 0 1024 oled_demo ${program_args[${demos[0]}]}"
    return
  fi
  # The sysfs builds first: their exports then stand in the way of the
  # character-device builds, as oled_check must say (of the first
  # character-device build of oled_demo on panel 0's lines).
  local order=()
  for name in "${mine[@]}"; do is_chardev "$name" || order+=("$name"); done
  for name in "${mine[@]}"; do
    is_chardev "$name" || continue
    order+=("$name")
    [ -z "$exported_check" ] && on_panel0_lines "$name" && exported_check=$name
  done
  for name in "${order[@]}"; do
    args=${program_args[$name]}
    if is_chardev "$name" && [ -z "$first_chardev" ]; then
      first_chardev=$name
      if [ $sysfs_ran = 1 ] && [ $situations = 1 ] && [ -n "$exported_check" ]; then
        echo "check exported-check-$exported_check $exported_check ${program_args[$exported_check]}"
      fi
      echo "unexport 22 23 24 25 26"
    fi
    is_chardev "$name" || sysfs_ran=1
    is_demo "$name" && echo "check check-$name $name $args"
    bits=0
    is_burst "$name" && bits=$bits_kb
    is_burst "$name" && is_two "$name" && bits=$((bits_kb * 3 / 2))
    local stops=$stop_byte
    is_burst "$name" && stops=$stop_burst
    [ -n "${stop_of[$name]+set}" ] && stops=${stop_of[$name]}
    runs_whole "$name" && stops=full
    n=0
    for stop in ${stops//,/ }; do
      n=$((n + 1))
      echo "demo run-$name-$n $name $stop $bits $trace_kb ${program_of[$name]} $args"
    done
  done
  # The held line is panel 0's data/command: the builds on its lines.
  if [ $situations = 1 ] && [ ${#panel0[@]} -gt 0 ]; then
    echo "hold 24 rig-holder"
    for name in "${panel0[@]}"; do
      echo "check held-check-$name $name ${program_args[$name]}"
    done
    echo "demo held-run-${panel0[0]} ${panel0[0]} bytes:1500 0 $trace_kb oled_demo" \
      "${program_args[${panel0[0]}]}"
    echo "release"
  fi
}

boot() { # MACHINE SPI: one boot, its results in $out/MACHINE[-nospi]
  local machine=$1 spi=$2 dir root qemu kernel dtb_src start pid
  dir=$out/$machine
  [ "$spi" = spi ] || dir=$dir-nospi
  rm -rf "$dir"
  mkdir -p "$dir"
  root=$scratch/root-$machine-$spi
  mkdir -p "$root"/{bin,proc,sys,dev,tmp,rig/modules}
  cp "$busybox_dir/bin/busybox" "$root/bin/"
  cp "$here/guest/init" "$root/init"
  for name in "${builds[@]}"; do
    runs_on "$name" "$machine" || continue
    mkdir -p "$root/rig/$name"
    cp "$rig_build/${arm_of[$name]}/${program_of[$name]}" \
      "$rig_build/${arm_of[$name]}/oled_check" "$root/rig/$name/"
  done
  cp "$rig_build/hold_line" "$root/rig/"
  mkdir -p "$root/rig/files"
  cp "$rig_build/files/picture.png" "$root/rig/files/"
  if [ $machine = raspi2b ]; then
    qemu=qemu-system-arm
    kernel=$(newest "$armmp_dir/boot/vmlinuz-*")
    dtb_src=$(newest "$armmp_dir/usr/lib/linux-image-*/bcm2836-rpi-2-b.dtb")
  else
    qemu=qemu-system-aarch64
    kernel=$(newest "$arm64_dir/boot/vmlinuz-*")
    dtb_src=$(newest "$arm64_dir/usr/lib/linux-image-*/broadcom/bcm2837-rpi-3-b.dtb")
    if [ "$spi" = spi ]; then
      # Built as modules on arm64; the bit-banging core first.
      local modules=$arm64_dir/lib/modules/$(basename "$kernel" | sed 's/^vmlinuz-//')/kernel/drivers/spi
      cp "$modules/spi-bitbang.ko" "$root/rig/modules/1-spi-bitbang.ko"
      cp "$modules/spi-gpio.ko" "$root/rig/modules/2-spi-gpio.ko"
    fi
  fi
  local parts=("$here/serial.dts")
  [ "$spi" = spi ] && parts+=("$here/spi-gpio.dts")
  { dtc -q -I dtb -O dts "$dtb_src"; cat "${parts[@]}"; } | dtc -q -I dts -O dtb -o "$dir/board.dtb" -
  echo "$machine $([ "$spi" = spi ] && echo spi-gpio || echo nospi) $(basename "$kernel")" \
    >"$root/rig/machine"
  cp "$root/rig/machine" "$dir/machine"
  plan_for "$machine" "$spi" >"$root/rig/plan"
  cp "$root/rig/plan" "$dir/plan"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 >"$dir/initrd.gz")

  start=$(date +%s.%N)
  "$qemu" -M "$machine" -kernel "$kernel" -dtb "$dir/board.dtb" -initrd "$dir/initrd.gz" \
    -append "console=ttyAMA0 rdinit=/init quiet loglevel=3 panic=-1" -display none -monitor none \
    -no-reboot -serial "file:$dir/console.log" -serial "file:$dir/data.log" \
    </dev/null >"$dir/qemu.log" 2>&1 &
  pid=$!
  # This boot runs in a subshell of its own: it stops its QEMU however it ends.
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
  echo "$pid" >"$dir/qemu.pid"
  echo "rig: $machine ($spi): QEMU $pid booting $(basename "$kernel"); console in $dir/console.log"
  local waited=0 ended=""
  while [ -z "$ended" ]; do
    sleep 1
    waited=$((waited + 1))
    if grep -qa 'RIG-END' "$dir/console.log" 2>/dev/null && grep -qa '@@DONE' "$dir/data.log"; then
      ended=done
    elif ! kill -0 "$pid" 2>/dev/null; then
      ended="QEMU ended by itself"
    elif grep -qa 'Kernel panic' "$dir/console.log" 2>/dev/null; then
      ended="the kernel panicked"
    elif [ $waited -ge "$boot_timeout" ]; then
      ended="no end line within $boot_timeout s"
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(date +%s.%N) $start" | awk '{ printf "%.1f\n", $1 - $2 }' >"$dir/wall"
  if [ "$ended" != done ]; then
    echo "rig: $machine ($spi): $ended; the console's last lines:" >&2
    grep -av '^\[' "$dir/console.log" | tail -n 15 >&2
  fi
  grep -a '^RIG: ' "$dir/console.log" | sed "s/^/  [$machine] /" >"$dir/progress" || true
}

echo "rig: results in $out"
boot_pids=()
for machine in "${machines[@]}"; do
  boot "$machine" spi &
  boot_pids+=($!)
  qemu_pids+=($!)
  if [ $situations = 1 ]; then
    boot "$machine" nospi &
    boot_pids+=($!)
    qemu_pids+=($!)
  fi
done
for pid in "${ref_pids[@]}"; do wait "$pid" || die "the emulated board's reference run failed"; done
for pid in "${boot_pids[@]}"; do wait "$pid" || true; done
qemu_pids=()

# The boots' analyses side by side (each reads its builds' call logs of
# millions of lines), their reports then in order.
status=0
subs=()
analyses=()
for machine in "${machines[@]}"; do
  for sub in "$machine" "$machine-nospi"; do
    [ "$sub" = "$machine" ] || [ $situations = 1 ] || continue
    subs+=("$sub")
    rm -f "$out/$sub/report.txt"
    [ -s "$out/$sub/data.log" ] || continue
    python3 "$here/analyse.py" "$out/$sub" "$rig_build" >"$out/$sub/report.txt" 2>&1 &
    analyses+=("$!:$sub")
    qemu_pids+=($!) # stopped, as the boots are, if the rig is
  done
done
declare -A analysed
for entry in "${analyses[@]}"; do
  analysed[${entry#*:}]=0
  wait "${entry%%:*}" || analysed[${entry#*:}]=1
done
for sub in "${subs[@]}"; do
  if [ -z "${analysed[$sub]+set}" ]; then
    echo "rig: $sub: the boot brought no results back (see $out/$sub)"
    status=1
    continue
  fi
  cat "$out/$sub/report.txt"
  [ "${analysed[$sub]}" = 0 ] || status=1
done
[ $status = 0 ] && echo "rig: no difference" || echo "rig: differences found (see above)"
exit $status
