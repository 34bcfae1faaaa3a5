# The sanitizers and fuzzing: build/host-asan (AddressSanitizer and
# UndefinedBehaviorSanitizer) and build/fuzz (clang, libFuzzer), the fuzz
# runs and the reliability figures. (Sourced by tools/dev.)

# stubjoiner: the joiner as the Windows stub is built (no C++ exceptions).
fuzz_targets=(archive joiner cmdline parsesize stubjoiner recovery)

build_asan() {
  ensure_packages "${host_packages[@]}"
  cmake -S "$root" -B "$build/host-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDRAVIK_SANITIZE=ON >/dev/null
  cmake --build "$build/host-asan" -j "$jobs"
}

test_asan() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$build/host-asan" --output-on-failure -j "$jobs"
}

build_fuzz() {
  ensure_packages "${host_packages[@]}" "${fuzz_packages[@]}"
  cmake -S "$root" -B "$build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDRAVIK_SANITIZE=ON -DDRAVIK_FUZZ=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  local targets=() t
  for t in "${fuzz_targets[@]}"; do targets+=(--target "fuzz-$t"); done
  cmake --build "$build/fuzz" -j "$jobs" "${targets[@]}"
}

# Seeds made with our own dravik (from the sanitizer build) and small
# crafted inputs, beside the few committed ones in tests/fuzz/seeds.
make_fuzz_seeds() {
  local seeds="$build/fuzz/seeds" dravik="$build/host-asan/bare/dravik-bare"
  [ -x "$dravik" ] || build_asan >/dev/null
  [ -d "$seeds" ] && [ "$seeds" -nt "$dravik" ] && [ "$seeds" -nt "$root/tests/fuzz/make-seeds" ] \
    && return 0
  rm -rf "$seeds" "$seeds.new"
  python3 "$root/tests/fuzz/make-seeds" "$build/host-asan" "$seeds.new"
  mv "$seeds.new" "$seeds"
}

# Runs one target for SECONDS; prints its executions and findings and adds
# them to build/fuzz/stats.tsv (target, seconds, executions, findings).
run_fuzz_target() {
  local t=$1 seconds=$2 out="$build/fuzz"
  local corpus="$out/corpus/$t" findings="$out/findings/$t" log="$out/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$out/logs"
  local dict=() seeds=() leaks=1 inputs=${t#stub}
  [ -f "$root/tests/fuzz/$inputs.dict" ] && dict=(-dict="$root/tests/fuzz/$inputs.dict")
  for d in "$root/tests/fuzz/seeds/$inputs" "$root/tests/fuzz/regressions/$inputs" \
           "$root/tests/fuzz/regressions/$t" "$out/seeds/$inputs"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  # longjmp leaves the frames it skips undestroyed by design: not leaks.
  [ "$t" = stubjoiner ] && leaks=0
  # libFuzzer also saves merely slow inputs (slow-unit-*): a hang is a
  # timeout-* past -timeout, which counts.
  local before=$(ls "$findings" | grep -vc '^slow-unit-' || true) status=0 started=$SECONDS
  ASAN_OPTIONS=detect_leaks=$leaks "$out/bin/fuzz-$t" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
    -detect_leaks=$leaks "${dict[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local ran=$(( SECONDS - started ))
  local runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local found=$(( $(ls "$findings" | grep -vc '^slow-unit-' || true) - before ))
  printf '%s\t%s\t%s\t%s\n' "$t" "$ran" "${runs:-0}" "$found" >>"$out/stats.tsv"
  printf 'fuzz-%-10s %4ss  %10s executions  %s findings\n' "$t" "$ran" "${runs:-0}" "$found"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    say "fuzz-$t found a failing input (in $findings); its log: $log"
    grep -E 'ERROR|FUZZ FAILURE|SUMMARY' "$log" | head -5 >&2 || true
    return 1
  fi
}

# tools/dev fuzz [SECONDS [TARGET...]]: the targets (default: all), one
# after the other, SECONDS in all (default 60) shared equally.
cmd_fuzz() {
  local total=${1:-60} t failed=0
  shift || true
  local targets=("$@")
  [ ${#targets[@]} -gt 0 ] || targets=("${fuzz_targets[@]}")
  build_fuzz >/dev/null
  make_fuzz_seeds >/dev/null
  local each=$(( total / ${#targets[@]} ))
  [ "$each" -ge 1 ] || each=1
  for t in "${targets[@]}"; do
    run_fuzz_target "$t" "$each" || failed=1
  done
  return $failed
}

# tools/dev reliability: the measured figures (bench/reliability).
cmd_reliability() {
  build_asan >/dev/null
  build_fuzz >/dev/null
  python3 "$root/bench/reliability" "$build/host-asan" "$build/fuzz"
}

