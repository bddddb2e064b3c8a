#!/usr/bin/env bash
# Checks the README's promise on a machine that has nothing yet: makes a
# minimal Debian 12 root with debootstrap (the compiler, CMake, git and
# GoogleTest only), clones this repository's committed HEAD into two copies of
# it, and runs one README command in each, then `cmake --install build` after
# it; in the sample's root also the library page's pkg-config example. Prints
# each command's time. Needs root (debootstrap, chroot, mounts) and Debian's
# archive; not part of the suite.
#   scripts/fresh-root-check.sh [--keep] [FOLDER]
# FOLDER (a new one under /var/tmp by default) holds the roots and the log;
# --keep leaves them there afterwards, as a failed check always does. Run it under `taskset -c 0-3` to give the builds and
# the suite four cores: they use as many as they are given.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
keep=no
if [ "${1:-}" = "--keep" ]; then
  keep=yes
  shift
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-check: needs root (debootstrap, chroot and mounts)" >&2
  exit 1
fi
"$repo/scripts/setup.sh" debootstrap
folder="${1:-$(mktemp -d /var/tmp/shotscene-fresh-root.XXXXXX)}"
mkdir -p "$folder"
commit="$(git -C "$repo" rev-parse HEAD)"
log="$folder/check.log"
: >"$log"

mounted=()
failures=0
# Mounts what the programs and the tests expect of a running system, and copies the resolver's settings.
enter() {
  local root="$1"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
  mounted+=("$root/proc" "$root/sys" "$root/dev")
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}
leave() {
  local m
  for m in "${mounted[@]}"; do umount -R "$m" 2>/dev/null || umount -lR "$m" || true; done
  mounted=()
}
cleanup() {
  leave
  # Only a root with nothing mounted inside is removed: a bound /dev must never be emptied.
  # A failed check keeps its roots and log for a look.
  if [ "$keep" = no ] && [ "$failures" -eq 0 ] && ! findmnt -rn -o TARGET | grep -q "^$folder/"; then
    rm -rf "$folder"
  else
    echo "The roots and the log ($log) stay in $folder"
  fi
}
trap cleanup EXIT

# Runs a command in a root from the clone's folder, with its output in the log; prints its time.
timed() {
  local root="$1" what="$2" command="$3" start status
  printf '%-58s ' "$what"
  echo "==> $what: $command" >>"$log"
  start=$SECONDS
  set +e
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 /bin/bash -c "cd /root/shotscene && $command" >>"$log" 2>&1
  status=$?
  set -e
  if [ $status -eq 0 ]; then
    echo "passed in $((SECONDS - start)) s"
  else
    echo "FAILED ($status) after $((SECONDS - start)) s; the last lines of $log:"
    tail -n 30 "$log" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

base="$folder/base"
printf '%-58s ' "Making a minimal Debian 12 root"
start=$SECONDS
if ! debootstrap --variant=minbase --include=g++,cmake,git,libgtest-dev,ca-certificates bookworm "$base" \
  >>"$log" 2>&1; then
  echo failed
  tail -n 30 "$log" | sed 's/^/  /'
  failures=1
  exit 1
fi
echo "done in $((SECONDS - start)) s"
git clone -q --no-hardlinks "$repo" "$base/root/shotscene"
git -C "$base/root/shotscene" checkout -q "$commit"
echo "At commit $commit"

for command in sample test; do
  root="$folder/$command"
  cp -a "$base" "$root"
  enter "$root"
  timed "$root" "scripts/$command.sh in a fresh root" "scripts/$command.sh"
  timed "$root" "  then cmake --install build (and the loader knows the library)" \
    "cmake --install build && ldconfig -p | grep -q libshotscene.so.1"
  if [ "$command" = sample ]; then
    # The library page's example, in a folder of its own, built and run as the page has it.
    cat >"$root/root/library-example.sh" <<'EXAMPLE'
set -e
mkdir -p /root/shots
fence='```'
for block in cpp:shots.cpp cmake:CMakeLists.txt sh:build-and-run.sh; do
  awk -v first="$fence${block%%:*}" -v last="$fence" '$0 == first { inside = 1; next } inside && $0 == last { exit } inside' \
    /root/shotscene/docs/library.md >"/root/shots/${block#*:}"
done
cd /root/shots
bash -e build-and-run.sh
EXAMPLE
    timed "$root" "  then the library page's example (CMake and pkg-config)" "bash /root/library-example.sh"
  fi
  leave
done
[ "$failures" -eq 0 ]
