#!/usr/bin/env bash
# Runs a command in a private mount namespace where the board's kernel
# interfaces are stand-ins made of plain files on tmpfs, laid out as the
# board OLED_STAND_IN_BOARD names:
#
#   stock (the default): sysfs numbers BCM 0 as 0
#     /sys/class/gpio/{export,unexport}
#     /sys/class/gpio/gpiochip0/{base,label,ngpio}      pinctrl-bcm2835, 54 lines
#     /sys/class/gpio/gpio{8,24,25,26}/{direction,value}
#   pi5: the RP1 chip, which numbers BCM 0 as 571, among decoys; one is
#   made before it and one after, so that a decoy comes first in a listing
#   in the order they were made as in one in the reverse order
#     /sys/class/gpio/{export,unexport}
#     /sys/class/gpio/gpiochip512/{base,label,ngpio}    gpio-brcmstb@107d508500, 32 lines
#     /sys/class/gpio/gpiochip571/{base,label,ngpio}    pinctrl-rp1, 54 lines
#     /sys/class/gpio/gpiochip544/{base,label,ngpio}    gpio-brcmstb@107d508520, 4 lines
#     /sys/class/gpio/gpio{579,595,596,597}/{direction,value}
#   and on both
#     /dev/spidev0.0
#     /sys/module/spidev/parameters/bufsiz              4096, spidev's buffer size
#
# Nothing reacts to the export writes, so the per-pin directories are
# there from the start; every spidev request on the plain file fails with
# ENOTTY. /dev becomes a tmpfs holding only the nodes a process commonly
# needs (null, zero, full, random, urandom, tty, fd, std*, pts, shm), bound
# from the real /dev, and the spidev stand-in. When the machine has no
# /sys/class/gpio, /sys/class becomes a tmpfs with every class bound back
# in, plus the gpio stand-in; likewise /sys/module, every module bound
# back in, when the spidev module is not loaded. The host's mounts and
# files are not touched; the namespace, and with it every stand-in, ends
# with the last process in it.
#
# Usage: stand_in_tree.sh COMMAND [ARGUMENT...]   (as root)
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi
case "${OLED_STAND_IN_BOARD:=stock}" in
  stock) base=0 chips=("0 pinctrl-bcm2835 54") ;;
  pi5)
    base=571
    chips=("512 gpio-brcmstb@107d508500 32" "571 pinctrl-rp1 54" "544 gpio-brcmstb@107d508520 4")
    ;;
  *)
    echo "$0: OLED_STAND_IN_BOARD is \"$OLED_STAND_IN_BOARD\": use stock or pi5" >&2
    exit 2
    ;;
esac

if [ "${OLED_STAND_IN_TREE:-}" != inside ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: needs root (mount namespaces and tmpfs mounts)" >&2
    exit 2
  fi
  OLED_STAND_IN_TREE=inside exec unshare -m --propagation private bash "$0" "$@"
fi
unset OLED_STAND_IN_TREE

# Binds what the old mount at descriptor $1 holds under name $2 onto the
# same name in the new tree $3. The old tree stays reachable through the
# descriptor after the tmpfs hides it; --no-canonicalize keeps mount from
# turning /proc/self/fd/N back into the (now hidden) path.
bind_back() {
  local fd=$1 name=$2 dest=$3
  local src=/proc/self/fd/$fd/$name
  if [ -d "$src" ] && [ ! -L "$src" ]; then
    mkdir -p "$dest/$name"
  elif [ -e "$src" ] && [ ! -L "$src" ]; then
    touch "$dest/$name"
  else
    return 0
  fi
  mount --no-canonicalize --bind "$src" "$dest/$name"
}

# /dev: a tmpfs with the common nodes and the spidev stand-in.
exec {old_dev}</dev
mount -t tmpfs -o mode=755,size=1m oled-stand-in-dev /dev
for node in null zero full random urandom tty pts shm; do
  bind_back "$old_dev" "$node" /dev
done
exec {old_dev}<&-
ln -s /proc/self/fd /dev/fd
ln -s fd/0 /dev/stdin
ln -s fd/1 /dev/stdout
ln -s fd/2 /dev/stderr
: >/dev/spidev0.0

# /sys/class/gpio: a tmpfs, on a tmpfs /sys/class when there is no gpio class.
if [ ! -d /sys/class/gpio ]; then
  exec {old_class}</sys/class
  mount -t tmpfs -o mode=755,size=1m oled-stand-in-class /sys/class
  for entry in /proc/self/fd/"$old_class"/*; do
    bind_back "$old_class" "${entry##*/}" /sys/class
  done
  exec {old_class}<&-
  mkdir /sys/class/gpio
fi
mount -t tmpfs -o mode=755,size=1m oled-stand-in-gpio /sys/class/gpio
: >/sys/class/gpio/export
: >/sys/class/gpio/unexport
# The chips, each folder made before the next.
for chip in "${chips[@]}"; do
  read -r chip_base label lines <<<"$chip"
  mkdir "/sys/class/gpio/gpiochip$chip_base"
  echo "$chip_base" >"/sys/class/gpio/gpiochip$chip_base/base"
  echo "$label" >"/sys/class/gpio/gpiochip$chip_base/label"
  echo "$lines" >"/sys/class/gpio/gpiochip$chip_base/ngpio"
done
for pin in 8 24 25 26; do
  number=$((base + pin))
  mkdir "/sys/class/gpio/gpio$number"
  : >"/sys/class/gpio/gpio$number/direction"
  : >"/sys/class/gpio/gpio$number/value"
done

# /sys/module/spidev/parameters: a tmpfs, on a tmpfs /sys/module when the
# module is not loaded.
if [ ! -d /sys/module/spidev/parameters ]; then
  exec {old_module}</sys/module
  mount -t tmpfs -o mode=755,size=1m oled-stand-in-module /sys/module
  for entry in /proc/self/fd/"$old_module"/*; do
    bind_back "$old_module" "${entry##*/}" /sys/module
  done
  exec {old_module}<&-
  mkdir -p /sys/module/spidev/parameters
fi
mount -t tmpfs -o mode=755,size=1m oled-stand-in-spidev /sys/module/spidev/parameters
echo 4096 >/sys/module/spidev/parameters/bufsiz

exec "$@"
