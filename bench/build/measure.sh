#!/usr/bin/env bash
# A clean build of the committed tree, measured: CPU time, and the schedule on 15 and 2 cores.
#   bench/build/measure.sh [-jN] [--keep] [--type Release|RelWithDebInfo]
# Builds HEAD (no compiler cache) in a scratch folder under ${TMPDIR:-/tmp}, prints what
# schedule.py finds and removes the folder unless --keep is given.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
jobs=4
keep=""
type=Release
while (($#)); do
  case "$1" in
    -j*) jobs="${1#-j}" ;;
    --keep) keep=1 ;;
    --type) type="$2"; shift ;;
    *) echo "usage: $0 [-jN] [--keep] [--type Release|RelWithDebInfo]" >&2; exit 2 ;;
  esac
  shift
done
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kolven-build-measure.XXXXXX")"
[ -n "$keep" ] || trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src"
git -C "$root" archive HEAD | tar -x -C "$scratch/src"
export CCACHE_DISABLE=1
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_CXX_COMPILER="${KOLVEN_CXX:-clang++-16}" -DCMAKE_C_COMPILER="${KOLVEN_CC:-clang-16}" \
  -DKOLVEN_SHARED_DIR="$root/../shared" > "$scratch/configure.log"
/usr/bin/time -f "%U %S %e" -o "$scratch/time.txt" nice ninja -C "$scratch/build" -j "$jobs" > "$scratch/build.log"
python3 "$root/bench/build/schedule.py" "$scratch/build" --time "$scratch/time.txt"
[ -z "$keep" ] || echo "kept in $scratch"
