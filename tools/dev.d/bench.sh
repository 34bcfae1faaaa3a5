# tools/dev bench: the engine against split -b (bench/run). (Sourced by tools/dev.)

cmd_bench() {
  ensure_packages time coreutils
  build_host >/dev/null
  "$root/bench/run" "$build/host" "$@"
}
