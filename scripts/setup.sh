#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and builds the interpreter.
# Usage: scripts/setup.sh BUILD_DIR [extra cmake options]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true

packages="g++ cmake make pkg-config libgc-dev zlib1g-dev libgtest-dev libcurl4-openssl-dev libstb-dev libffi-dev libsqlite3-dev python3 libedit-dev libgtk-3-dev xvfb xauth xdotool x11-utils x11-apps fonts-liberation2"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing" >&2
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq $missing >&2
fi

log="$build.log"
# A plain release build is optimised with a run-time profile: a first build records where the
# training scripts of bench/train spend their time, and the real build uses that record.
# Sanitizer and fuzzing builds, and TOVRA_PROFILE=0, build without one.
profile=1
for a in "$@"; do case "$a" in *SANITIZE=ON* | *FUZZ=ON* | *TOVRA_PROFILE=*) profile=0 ;; esac; done
[ "${TOVRA_PROFILE:-1}" = 0 ] && profile=0
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$profile" = 1 ]; then
    { cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVRA_PROFILE=generate "$@" &&
      cmake --build "$build" -j"$(nproc)" --target tovra-view; } >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    for script in "$here"/bench/train/*.tv; do
      "$build/tovra-view" -q "$script" >/dev/null 2>>"$log" ||
        echo "setup: the training script $script failed; the profile lacks its part" >&2
    done
    cmake -S "$here" -B "$build" -DTOVRA_PROFILE=use >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  else
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  fi
fi
cmake --build "$build" -j"$(nproc)" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
