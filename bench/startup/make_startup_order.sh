#!/usr/bin/env bash
# Regenerates src/app/startup_order.txt, the order the linker lays out the application library's
# start-up code in (cmake/CodeLayout.cmake).
#
# How: the built application runs under callgrind (valgrind) with the offscreen platform, once in
# a fresh home (the first start) and once more in the same home (a warm start), each until it
# has sat idle for a while; the functions of libApp.so that ran are written warm start first,
# each start's by its cost, most run first. KOLVEN_ORDER_DISPLAY=:N adds a warm start on that X
# display (under Xvfb) after the offscreen ones. Then one more warm start runs natively with
# page_trap.c as the loader's audit module, which records each page of the library's text the
# start touches (until the idle mark, before the process is ended, so the exit's code is not
# counted); the functions on those pages that hold none listed yet follow, in the order of first
# touch (this catches code callgrind's slower start took no path through). A last warm start
# runs with the module's exact mode, which records each read of the read-only data: the data
# read follow, in the order of first read (data has no callgrind trace), then the type names read
# in one more start that traps them alone. Any build works (the
# list holds symbol names, not addresses); rebuild App afterwards to link in the new order.
# Needs valgrind and a C compiler.
#
# bench/startup/make_startup_order.sh [BUILD_DIR] [SECONDS_PER_START]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-40}"
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/run" && chmod 700 "$work/home/run"

start() { # start NAME PLATFORM: one start under callgrind, profile dumped after SECONDS, then ended
  local name=$1 platform=$2
  (
    export HOME="$work/home/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
      XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" QT_QPA_PLATFORM="$platform"
    exec valgrind --tool=callgrind --demangle=no --dump-instr=no --collect-jumps=no \
      --callgrind-out-file="$work/$name.out" "$build/bin/KOLVEN" >"$work/$name.log" 2>&1
  ) &
  local pid=$!
  sleep "$seconds"
  callgrind_control --dump "$pid" >/dev/null
  sleep 2
  local child  # the core the start launched
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do kill -KILL "$child" 2>/dev/null || true; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  ls "$work/$name.out"* >/dev/null
  grep -q 'first frame' "$work/$name.log" || echo "warning: the $name start painted no frame in $seconds s" >&2
}

start first offscreen
start warm offscreen
profiles=("$work"/warm.out* "$work"/first.out*)
if [ -n "${KOLVEN_ORDER_DISPLAY:-}" ]; then
  DISPLAY="$KOLVEN_ORDER_DISPLAY" start desktop xcb
  profiles=("$work"/warm.out* "$work"/desktop.out* "$work"/first.out*)
fi

# The pages a native warm start touches.
library="$build/lib/libApp.so"
cc -shared -fPIC -O2 -o "$work/page_trap.so" "$root/bench/startup/page_trap.c"
range() { # range FIRST_SECTION LAST_SECTION: lo-hi of the sections' addresses, in hex
  readelf -SW "$library" | python3 -c '
import re, sys
found = {m.group(1): (int(m.group(2), 16), int(m.group(3), 16))
         for m in re.finditer(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", sys.stdin.read())}
print("%x-%x" % (found[sys.argv[1]][0], sum(found[sys.argv[2]])))' "$1" "$2"
}
trapped() { # trapped NAME SECONDS FIRST LAST EXACT: a native warm start with page_trap.c watching
  # reads of the sections FIRST..LAST (every read when EXACT is 1, else each page once); leaves
  # what it saw in $work/NAME.txt
  local name=$1 wait=$2 first=$3 last=$4 exact=$5
  (
    export HOME="$work/home/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
      XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" QT_QPA_PLATFORM=offscreen
    export TRAP_R="$(range "$first" "$last")" TRAP_X="$(range .text .text)" TRAP_OUT="$work/$name.trap"
    if [ "$exact" = 1 ]; then export TRAP_EXACT=1; fi
    LD_AUDIT="$work/page_trap.so" exec "$build/bin/KOLVEN" >"$work/$name.log" 2>&1
  ) &
  local pid=$! child
  sleep "$wait"
  cp "$work/$name.trap" "$work/$name.txt"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do kill -KILL "$child" 2>/dev/null || true; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

trapped touched 8 .rodata .eh_frame 0
grep -q 'first frame' "$work/touched.log" || echo "warning: the traced start painted no frame" >&2

# The data a native warm start reads, read by read (single-stepped, so slower: more time).
trapped read "$seconds" .rodata .eh_frame 1
grep -q 'first frame' "$work/read.log" || echo "warning: the start that read the data painted no frame" >&2

# The type names once more, trapped alone: a read of a page another thread holds open for its
# own read at that moment is not seen, and a start's threads read the names of their scopes' tags
# at the same moments. Alone they are few, and each read is seen.
if readelf -SW "$library" | grep -q '\.type_names'; then
  trapped names 12 .type_names .type_names 1
  cat "$work/names.txt" >>"$work/read.txt"
fi
python3 "$root/bench/startup/startup_order.py" "$root/src/app/startup_order.txt" "${profiles[@]}" \
  --pages "$library" "$work/touched.txt" --data "$library" "$work/read.txt"
