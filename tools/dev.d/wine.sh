# The Windows programs under Wine: the harness around a command, and the
# stub's road (a first chunk run as a double-click would). (Sourced by
# tools/dev.)

wine_tests="$build/win32-tests"

# with_harness COMMAND...: runs COMMAND with the Wine harness of the tests
# build up (display, prefix, wineserver, desktop), and stops it after,
# whatever COMMAND did; COMMAND's status.
with_harness() {
  local status=0
  if ! "$root/tests/wine/harness" start "$wine_tests"; then
    say "The Wine harness did not start."
    return 1
  fi
  "$@" || status=$?
  "$root/tests/wine/harness" stop "$wine_tests"
  return $status
}

# have_wine PROGRAM: whether Wine and the tests build's PROGRAM are here.
have_wine() {
  command -v wine >/dev/null 2>&1 && [ -f "$wine_tests/bin/$1" ]
}

say_no_wine32() {
  [ "$(wine_test_arch)" = i686 ] && return 0
  say "Skipped: the shipped 32-bit Windows programs under Wine. This kernel runs no"
  say "32-bit x86 code, so Wine runs the 64-bit test build here; only the 32-bit"
  say "Linux build (build/host32, through qemu-i386-static) ran as 32-bit code."
}

# windows_dravik FOLDER: the Linux dravik whose sets this Wine can rebuild:
# the host build's, which carries the shipped 32-bit stub; where this Wine
# runs only 64-bit programs, FOLDER/dravik-x86_64, carrying the tests
# build's 64-bit stub.
windows_dravik() {
  if [ "$(wine_test_arch)" = i686 ]; then
    echo "$build/host/bin/dravik"
    return
  fi
  "$build/host/bin/dravik-pack" "$build/host/bin/dravik" "$wine_tests/bin/dravikx.exe" \
    "$1/dravik-x86_64"
  echo "$1/dravik-x86_64"
}

# stub_road FIRST FOLDER LOG [SECONDS]: the Windows stub under Wine,
# headless: the UI driver runs the first chunk FIRST in FOLDER as a
# double-click would and answers its last box; what the box said is
# printed, the driver's whole output kept in LOG. Succeeds when the box
# says the file was written with success, within SECONDS (default 600).
stub_road() {
  local first=$1 folder=$2 log=$3 seconds=${4:-600} status=0
  . "$root/tests/wine/lib.sh"  # windows_path
  DRAVIK_WINE_TIMEOUT=$(( seconds + 60 )) with_harness "$root/tests/wine/run" "$wine_tests" \
    "$wine_tests/bin/uidriver.exe" "timeout $seconds" "cd \"$(windows_path "$folder")\"" \
    "start \"$(windows_path "$first")\"" \
    'wait window title="Dravikon Self-Extractor" control=1' "text 65535" "click 1" "wait exit" \
    >"$log" 2>&1 || status=$?
  tr -d '\r' <"$log" |
    sed -n 's/^text 65535 "\(.*\)"$/The stub said: \1/p; s/^fail /The UI driver failed: /p' >&2
  tr -d '\r' <"$log" | grep -q '^text 65535 ".* written with success\."$' || status=1
  [ "$status" -eq 0 ] || say "The Windows stub run failed, see $log"
  return $status
}
