# The test commands: test (everything), test32 (the shipped bytes run for
# real) and quick (the host loop for a change to the portable code).
# (Sourced by tools/dev.)

# tools/dev test: every phase runs, even after one failed, and one summary
# ends the output; its last line, "N passed, N failed", counts the phases.
# The exit code is non-zero when a phase failed.
cmd_test() {
  local phases=() failed=() phase
  run_phase() {
    local name=$1 status=0
    shift
    say ""
    say "=== $name"
    # A background job is not part of an || list, so `set -e` stops the
    # phase at its first failing command, as it would stop the script.
    ( "$@" ) &
    wait $! || status=$?
    phases+=("$name")
    [ "$status" -eq 0 ] || failed+=("$name")
  }
  run_phase "build" cmd_build
  run_phase "host tests" test_host
  run_phase "32-bit Linux tests" phase_host32
  run_phase "Wine tests" phase_wine
  run_phase "sanitizers" phase_asan
  run_phase "fuzz minute" cmd_fuzz 60
  run_phase "release check" cmd_dist
  echo ""
  echo "tools/dev test:"
  for phase in "${phases[@]}"; do
    if [[ " ${failed[*]-} " == *" $phase "* ]]; then
      echo "  FAILED  $phase"
    else
      echo "  passed  $phase"
    fi
  done
  echo "$(( ${#phases[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
  [ ${#failed[@]} -eq 0 ]
}

phase_host32() {
  build_host32
  test_host32
}

phase_wine() {
  test_win32
  say_no_wine32
}

phase_asan() {
  build_asan
  test_asan
}

# The shipped bytes run for real: the 32-bit Linux build, and the shipped
# Windows programs (build/win32) under Wine, which the Wine tests run
# (wine.shipped.*) where the kernel runs 32-bit code.
cmd_test32() {
  cmd_build
  build_host32
  test_host32
  if [ "$(wine_test_arch)" = i686 ]; then
    test_win32 -R 'shipped'
  else
    say_no_wine32
  fi
}

# tools/dev quick [PATTERN]: the inner loop for a change to the portable
# code (the engine, the joiner, the console programs, their libraries): the
# host build alone, no mingw, no Wine, then its tests (those whose name
# matches PATTERN, a CTest regular expression). The Linux dravik carries a
# placeholder stub until a full build has made the Windows one.
cmd_quick() {
  build_host
  if [ $# -gt 0 ]; then
    test_host -R "$1"
  else
    test_host
  fi
}
