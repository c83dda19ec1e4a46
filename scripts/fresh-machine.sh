#!/usr/bin/env bash
# A first try on a machine that has nothing: a minimal Debian 12 root
# (debootstrap minbase, plus git and ca-certificates, no locale, no display),
# the committed HEAD cloned into it, and the README's two commands run exactly
# as written, once as root and once as a plain user with sudo. Then the Debian
# package is built there as the README says, checked with lintian and
# desktop-file-validate, installed into a second fresh root with apt-get, and
# used there by a plain user. CI runs this after the test suites, so an
# install step that only this machine's history provides fails here.
#
# Needs root (it mounts and chroots) and the Debian archive. Where the machine
# cannot mount or debootstrap it says SKIPPED and exits 0; any other failure
# names its step, exits 1 and leaves the step's log in build/fresh/.
#
# The minimal base is kept as a tarball in the user's cache folder, and so are
# the downloaded .deb files; the roots share this machine's compiler cache, so
# a run after the first one compiles little.
set -euo pipefail
usage="usage: scripts/fresh-machine.sh [--deb FILE]  (--deb: only lint, install and use that package)"
only_deb=
case ${1:-} in
  "") ;;
  --deb) only_deb=$(realpath "${2:?$usage}") ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
src=$PWD
logs=$src/build/fresh${only_deb:+/deb}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/talven
base=$cache/fresh-bookworm-minbase.tar
debs=$cache/fresh-apt-archives
suite=bookworm
user=tester
path_root=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
path_user=/usr/local/bin:/usr/bin:/bin

say() { printf 'fresh-machine: %s\n' "$*"; }
skip() { say "SKIPPED: $*"; say "0 passed, 0 failed, 1 skipped"; exit 0; }

[ "$(id -u)" -eq 0 ] || skip "needs root to mount and chroot (run as root to try the README on a fresh Debian 12)"
mkdir -p "$logs" "$cache" "$debs/partial"
rm -f "$logs"/*.log

# --- what the machine can do ------------------------------------------------
probe=$(mktemp -d)
if ! mount -t tmpfs fresh-probe "$probe" 2>/dev/null; then
  rmdir "$probe"; skip "this machine cannot mount file systems"
fi
umount "$probe"; rmdir "$probe"
if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap \
       >"$logs/00-debootstrap-install.log" 2>&1; then
    skip "debootstrap is not installed and cannot be (build/fresh/00-debootstrap-install.log)"
  fi
fi

# The Debian archive this machine's apt uses (the one setup.sh installs from).
mirror=$(grep -hsE '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
           /etc/apt/sources.list.d/*.list | grep -oE 'https?://[^ ]+/debian/?$' | head -n1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}

# --- roots, mounts and their removal ----------------------------------------
work=$(mktemp -d "${TMPDIR:-/var/tmp}/talven-fresh.XXXXXX")
start=$SECONDS

# Every mount goes into a list first, so that the trap unmounts it whatever
# happens (a step runs in a subshell of its own).
mnt() { echo "${!#}" >>"$work/mounts"; mount "$@"; }

cleanup() {
  local rc=$? p r m
  # Whatever a package's scripts or a test left running inside a root.
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    case $r in "$work"/*) kill -9 "${p#/proc/}" 2>/dev/null || true ;; esac
  done
  if [ -f "$work/mounts" ]; then
    while read -r m; do
      if mountpoint -q "$m"; then umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; fi
    done < <(tac "$work/mounts")
  fi
  # and any that a tool mounted itself (debootstrap mounts proc and sys)
  while read -r m; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done < <(awk -v w="$work/" 'index($2, w) == 1 { print $2 }' /proc/mounts | tac)
  if grep -qF " $work/" /proc/mounts; then
    say "WARNING: mounts remain under $work; not removing it:"
    grep -F " $work/" /proc/mounts >&2
    rc=1
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# step NAME COMMAND...: runs the command with its output in build/fresh/NN-NAME.log,
# says how long it took, and on failure which step failed.
n=0
step() {
  local name=$1; shift
  n=$((n + 1))
  local log
  log=$(printf '%s/%02d-%s.log' "$logs" "$n" "$name")
  local t0=$SECONDS rc
  set +e
  (set -e; "$@") >"$log" 2>&1 </dev/null
  rc=$?
  set -e
  if [ "$rc" -ne 0 ]; then
    say "FAILED at step '$name' (exit $rc after $((SECONDS - t0)) s); the end of ${log#"$src"/}:"
    tail -n 40 "$log" | sed 's/^/    /'
    say "$((n - 1)) passed, 1 failed"
    exit 1
  fi
  say "$(printf '%-28s ok  %4d s' "$name" $((SECONDS - t0)))"
}

make_base() {
  local dir=$work/base
  debootstrap --variant=minbase --include=git,ca-certificates "$suite" "$dir" "$mirror"
  {
    echo "deb $mirror $suite main"
    echo "deb $mirror $suite-updates main"
    echo "deb ${mirror}-security $suite-security main"
  } >"$dir/etc/apt/sources.list"
  # A root has no init system: packages must not start their services here.
  printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
  chmod 755 "$dir/usr/sbin/policy-rc.d"
  chroot "$dir" apt-get clean
  tar -C "$dir" -cf "$base.part" .
  mv "$base.part" "$base"
  rm -rf --one-file-system "$dir"
}

# new_root NAME: a fresh root from the base, with proc, sys, a tmpfs /dev/shm,
# the shared .deb folder and the shared compiler cache mounted.
ccache_dir=$(ccache -k cache_dir 2>/dev/null || true)
ccache_dir=${ccache_dir:-$cache/fresh-ccache}
ccache_max=$(ccache -k max_size 2>/dev/null || echo 5G)
mkdir -p "$ccache_dir"
new_root() {
  local root=$work/$1
  mkdir "$root"
  tar -C "$root" -xf "$base"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mnt -t proc proc "$root/proc"
  mnt -t sysfs -o ro sysfs "$root/sys"
  mkdir -p "$root/dev/shm" "$root/dev/pts"
  mnt -t tmpfs -o mode=1777 shm "$root/dev/shm"
  mnt -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  mnt --bind "$debs" "$root/var/cache/apt/archives"
  mkdir -p "$root/var/cache/ccache-shared"
  mnt --bind "$ccache_dir" "$root/var/cache/ccache-shared"
}

# as ROOT WHO SCRIPT: runs the bash script in the root as WHO, in WHO's home,
# with nothing of this machine's environment (no locale, no display).
as() {
  local root=$work/$1 who=$2 script=$3 home=/root path=$path_root
  [ "$who" = root ] || { home=/home/$who; path=$path_user; }
  local env=(HOME="$home" USER="$who" LOGNAME="$who" PATH="$path" SHELL=/bin/bash)
  # The compiler cache: root writes to the shared one; the plain user reads it
  # (a cache written by root is not the user's to change) and compiles the rest.
  env+=(CCACHE_DIR=/var/cache/ccache-shared CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="$ccache_max"
        CCACHE_BASEDIR="$home/talven")
  [ "$who" = root ] || env+=(CCACHE_READONLY=1 CCACHE_NOSTATS=1 CCACHE_TEMPDIR=/tmp/ccache-$who)
  chroot "$root" /usr/sbin/runuser -u "$who" -- /usr/bin/env -i "${env[@]}" \
    /bin/bash -c "cd && set -ex
$script"
}

add_user() { # ROOT [sudo]
  chroot "$work/$1" useradd -m -s /bin/bash "$user"
  if [ "${2:-}" = sudo ]; then
    chroot "$work/$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q sudo
    echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$work/$1/etc/sudoers.d/$user"
    chmod 440 "$work/$1/etc/sudoers.d/$user"
  fi
}

clone_into() { # ROOT WHO: the committed HEAD as WHO's ~/talven
  local root=$work/$1 who=$2 dest
  if [ "$who" = root ]; then dest=$root/root/talven; else dest=$root/home/$who/talven; fi
  git init -q "$dest"
  git -C "$dest" fetch -q "$src" HEAD
  git -C "$dest" checkout -q -b main FETCH_HEAD
  git -C "$dest" log --oneline -1
  [ "$who" = root ] || chroot "$root" chown -R "$who:$who" "/home/$who/talven"
}

# The README's two commands, taken from its first code block.
mapfile -t readme < <(awk '/^```/ { if (inside) exit; if ($0 ~ /^```sh/) { inside = 1; next } } inside && NF' README.md)
if [ "${#readme[@]}" -ne 2 ]; then
  say "FAILED: README.md's first code block should hold the two commands; it holds ${#readme[@]} lines"
  exit 1
fi

say "roots in $work, logs in ${logs#"$src"/}/, archive $mirror, compiler cache $ccache_dir"
if [ -s "$base" ] && [ -z "$(find "$base" -mtime +30)" ]; then
  say "base: $base"
else
  t0=$SECONDS
  set +e
  (set -e; make_base) >"$logs/00-base.log" 2>&1 </dev/null
  rc=$?
  set -e
  if [ "$rc" -ne 0 ]; then
    skip "debootstrap could not make a $suite root from $mirror (build/fresh/00-base.log)"
  fi
  say "$(printf '%-28s ok  %4d s' "base (debootstrap)" $((SECONDS - t0)))"
fi

if [ -n "$only_deb" ]; then
  deb=$only_deb
  step lint-new new_root b
  step lint-account add_user b
else
# --- the README as root ------------------------------------------------------
step root-new new_root a
step root-clone clone_into a root
step root-readme-1 as a root "cd talven
${readme[0]}"
step root-readme-2 as a root "cd talven
${readme[1]}"

# --- the README as a plain user with sudo, building the package ---------------
step user-new new_root b
step user-account add_user b sudo
step user-clone clone_into b "$user"
step user-readme-1 as b "$user" "cd talven
${readme[0]}"
step user-readme-2 as b "$user" "cd talven
${readme[1]}"
package_cmd=$(grep -m1 -- '--target package' README.md)
step user-package as b "$user" "cd talven && $package_cmd"
deb=$(find "$work/b/home/$user/talven/build/release/package" -maxdepth 1 -name 'talven_*.deb' | head -n1)
[ -n "$deb" ] || { say "FAILED: the package build left no talven_*.deb"; exit 1; }
cp "$deb" "$logs/"
fi

# --- the package in a second fresh root ----------------------------------------
install_deb() {
  cp "$deb" "$work/c/tmp/"
  chroot "$work/c" apt-get update -q
  chroot "$work/c" /bin/sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./${deb##*/}"
}
step pkg-new new_root c
step pkg-install install_deb
step pkg-account add_user c
step pkg-use as c "$user" '
  talven --help >help.txt && head -n 3 help.txt
  talven demo-db --out ~/exam
  talven print --home ~/exam --out sheets.pdf
  talven print --home ~/exam --photos --out sheets-photos.pdf
  talven print --home ~/exam --all --out-dir sheets
  talven db check --home ~/exam
  talven window --home ~/exam --screenshot window.png
  for f in sheets.pdf sheets-photos.pdf sheets/*.pdf; do head -c 5 "$f" | grep -q "%PDF-"; done
  head -c 8 window.png | grep -q PNG
  ls -l sheets.pdf sheets-photos.pdf window.png sheets'
cp "$work/c/home/$user/sheets.pdf" "$work/c/home/$user/window.png" "$logs/"

# --- the package linted, in the build root -------------------------------------
lint() {
  chroot "$work/b" apt-get update -q
  chroot "$work/b" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    lintian desktop-file-utils
  cp "$deb" "$work/b/tmp/"
  as b "$user" "
    mkdir -p /tmp/unpacked && dpkg-deb -x /tmp/${deb##*/} /tmp/unpacked &&
    desktop-file-validate /tmp/unpacked/usr/share/applications/*.desktop &&
    lintian --pedantic --display-info --fail-on error,warning,info,pedantic /tmp/${deb##*/}"
}
step lintian lint


say "passed in $((SECONDS - start)) s"
say "$n passed, 0 failed"
