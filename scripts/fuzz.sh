#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz) and runs each for SECONDS
# (default 300) on its seeds: scripts/fuzz.sh [SECONDS] [TARGET...]
# Working corpora grow in build-fuzz/corpus/<target>; an input that crashes,
# hangs, leaks or breaks a property is kept in build-fuzz/artifacts/<target>/
# and the script fails. FUZZ_JOBS targets run at once (default: one per two cores);
# FUZZ_BUILD_DIR names another build tree, FUZZ_RSS_MB the memory limit (2048).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(objective_fuzz text_number_fuzz real_text_fuzz ini_fuzz textbuf_fuzz script_fuzz demo_fuzz help_fuzz filesel_fuzz)
fi
cores=$(nproc)
jobs=${FUZZ_JOBS:-$(( cores / 2 > 0 ? cores / 2 : 1 ))}

build=${FUZZ_BUILD_DIR:-build-fuzz}
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
# Optimised, but without NDEBUG: the units' contract checks stay on, so an input that
# makes one unit call another against its contract is a finding too.
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
    -DOPTIGRAD_FUZZ=ON -DOPTIGRAD_TESTS=OFF -DOPTIGRAD_BENCH=OFF -DOPTIGRAD_WERROR=ON >/dev/null
fi
# The shell's libraries too, for the check of what the targets hold.
cmake --build "$build" -j"$cores" --target optigrad_fuzzers app_shell
# The fuzz targets have no window: none may link SDL.
scripts/check-no-sdl.sh "${targets[@]/#/$build/fuzz/}"
# Nor the toolkit's boxes, menus, viewer or windows; and the core links the
# support layer only.
scripts/check-links.sh "$build" "${targets[@]/#/$build/fuzz/}"

run_one() {
  local t=$1
  local corpus="$build/corpus/$t" artifacts="$build/artifacts/$t/" log="$build/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  local status=0
  # The outer limit only guards against a run that never stops; libFuzzer's own
  # -timeout reports a slow input as a finding.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timeout $(( seconds + 120 )) "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb="${FUZZ_RSS_MB:-2048}" -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  local runs
  runs=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then
    echo "fuzz $t: ${seconds}s, $runs inputs, nothing found"
  else
    echo "fuzz $t: FAILED (status $status), see $log and $artifacts" >&2
    grep -a -E 'property broken|ERROR:|SUMMARY:' "$log" | head -5 >&2 || true
  fi
  return "$status"
}

failed=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit "$failed"
