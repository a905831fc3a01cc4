#!/usr/bin/env bash
# Installs the Debian packages Quillpads needs to build, test and run, but only
# those that are missing, so a second run costs a dpkg query and nothing more.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libpugixml-dev libbenchmark-dev
  # A save copies the note's extended attributes to its new file with libattr.
  libattr1-dev
  # The X library: the program asks the window manager to bring a minimised
  # note back without activating it, and the end-to-end tests' tool that
  # waits for the program is built with it.
  libxcb1-dev
  fonts-dejavu-core
  # The end-to-end tests: a virtual display, real X input, screenshots, and a
  # window manager (openbox) for the tests of how notes come up under one.
  xvfb xauth xdotool imagemagick x11-utils openbox
  # The benchmark of saves through the X server sends its keys through XTEST.
  libxcb-xtest0-dev
  # Printed output is checked as PDF.
  poppler-utils
  # Showing a file in the file manager is tested on a D-Bus session bus of
  # the test's own.
  dbus-daemon
  # An end-to-end test run as root reaches a note's file through its folder
  # mounted at a second place (mount --bind).
  mount
  # Saves on disks that keep no permissions, and names in any letter case on
  # a disk that ignores it, are tested on a FAT image made by mkfs.fat and
  # mounted through FUSE, and on a bindfs view that refuses
  # every change of permissions. Both tools use FUSE 2 on Debian 12 (they
  # bring its "fuse" package, which cannot be installed beside "fuse3").
  dosfstools fusefat bindfs
  # An exFAT stick as it is mounted where the kernel has no exFAT driver: from
  # its block device (a loop device) through exfat-fuse, also FUSE 2.
  exfatprogs exfat-fuse
  # Times of whole seconds are tested on an ext4 image with small inodes,
  # mounted through a loop device; the disks on which a save trusts a file's
  # stamp by itself are tested on ext4, XFS and Btrfs images mounted so.
  e2fsprogs xfsprogs btrfs-progs
  # A note shared by access-control lists (setfacl, getfacl); a save killed
  # at its rename by strace.
  acl strace
)
# The fuzz build (-DQUILLPADS_FUZZ=ON): Clang, its libFuzzer and sanitizer
# runtimes, llvm-symbolizer for readable reports, and expat, the conforming
# parser the differential target compares the readers with. (The sanitizer
# build of the tests uses GCC, whose runtimes come with g++.)
if [[ "${QUILLPADS_WITH_FUZZ:-0}" == 1 ]]; then
  PACKAGES+=(clang libclang-rt-dev llvm libexpat1-dev)
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
