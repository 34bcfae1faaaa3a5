# tools/dev run [FILE] [SIZE]: the main job on a built-in default, on every
# road there is here. (Sourced by tools/dev.)

# Makes a sample, splits it for a 1.44 MB floppy into a fresh folder,
# rebuilds it from its first chunk with the Linux joiner (and with the
# Windows stub under Wine, and splits and rebuilds it with dravikon.exe,
# where the Windows build is there) and shows that every copy matches the
# original.
cmd_run() {
  local file=${1:-} size=${2:-1.44M}
  cmd_build >/dev/null
  local out="$build/run"
  rm -rf "$out" && mkdir -p "$out/chunks" "$out/linux"
  if [ -z "$file" ]; then
    file="$out/sample.bin"
    head -c 4000000 /dev/urandom >"$file"
  fi
  file=$(realpath "$file")
  local name base
  name=$(basename "$file")
  base=${name%.*}
  (cd "$out/chunks" && "$build/host/bin/dravik" "$file" "$size" -y)
  say ""
  say "Chunks in $out/chunks:"
  ls -l "$out/chunks" >&2
  say ""
  say "Rebuilding with the Linux joiner into $out/linux:"
  (cd "$out/linux" && "$build/host/bin/dravikx" "$out/chunks/$base.exe")
  compare_copy "$file" "$out/linux/$name"
  run_windows_stub "$file" "$size" "$out" "$base"
  run_windowed "$file" "$out"
}

# run_windows_stub ORIGINAL SIZE OUT BASE: rebuilds the set in OUT/chunks
# with the Windows stub under Wine into OUT/windows. Where this Wine runs
# only 64-bit programs (the set carries the 32-bit stub), the set is written
# again, carrying the tests build's 64-bit stub, into OUT/chunks-x86_64.
run_windows_stub() {
  local file=$1 size=$2 out=$3 base=$4 chunks="$3/chunks"
  if ! have_wine uidriver.exe; then
    say "No Wine or no Windows build here: the Windows stub was not run."
    return 0
  fi
  say ""
  if [ "$(wine_test_arch)" != i686 ]; then
    chunks="$out/chunks-x86_64"
    say "This Wine runs 64-bit programs only: the set is written again into $chunks"
    say "by the Linux dravik carrying the 64-bit stub."
    mkdir -p "$chunks"
    local dravik
    dravik=$(windows_dravik "$out")
    (cd "$chunks" && "$dravik" "$file" "$size" -y >/dev/null 2>&1)
  fi
  mkdir -p "$out/windows"
  say "Rebuilding with the Windows stub under Wine into $out/windows:"
  stub_road "$chunks/$base.exe" "$out/windows" "$out/windows.log"
  compare_copy "$file" "$out/windows/$(basename "$file")"
}

# run_windowed ORIGINAL OUT: the windowed road under Wine. The UI driver
# starts dravikon.exe with a copy of the file in OUT/windowed, splits it for
# the 1.44 MB floppy as a person would (the chunks land beside the file),
# answers the box, and runs the first chunk in OUT/windowed-rebuilt; what
# the dialog and the boxes said is printed.
run_windowed() {
  local file=$1 out=$2 status=0
  local name base
  name=$(basename "$file")
  base=${name%.*}
  if ! have_wine dravikon.exe; then
    say "No Wine or no Windows build here: dravikon.exe was not run."
    return 0
  fi
  rm -rf "$out/windowed" "$out/windowed-rebuilt"
  mkdir -p "$out/windowed" "$out/windowed-rebuilt"
  cp "$file" "$out/windowed/"
  say ""
  say "Splitting with dravikon.exe under Wine into $out/windowed, rebuilding into $out/windowed-rebuilt:"
  . "$root/tests/wine/lib.sh"  # windows_path
  local input first
  input=$(windows_path "$out/windowed/$name")
  first=$(windows_path "$out/windowed/${base}_parts.exe")
  with_harness "$root/tests/wine/run" "$wine_tests" "$wine_tests/bin/uidriver.exe" \
    >"$out/windowed.log" 2>&1 <<EOF2 || status=$?
timeout 600
cd "$(windows_path "$out/windowed")"
start "$(windows_path "$wine_tests/bin/dravikon.exe")" "$input"
wait window title=Dravikon control=1005
text 1000
pick 1002 "3½\" floppy 1.44 MB"
click 1005
wait window title=dravikon control=65535
text 65535
key enter
wait window title=Dravikon control=1005 again
items 1003
close
wait exit
cd "$(windows_path "$out/windowed-rebuilt")"
start "$first"
wait window title="Dravikon Self-Extractor" control=1
text 65535
key enter
wait exit
EOF2
  sed -n 's/\\\\/\\/g
    s/^text 1000 "\(.*\)"$/The dialog holds the file: \1/p
    s/^item 1003 "\(.*\)"$/The chunk list says: \1/p
    s/^text 65535 "\(.*\)"$/A box said: \1/p
    s/^fail /The UI driver failed: /p' "$out/windowed.log" | tr -d '\r' >&2
  [ "$status" -eq 0 ] || { say "The windowed road failed, see $out/windowed.log"; return 1; }
  say "Chunks in $out/windowed:"
  ls -l "$out/windowed" >&2
  compare_copy "$file" "$out/windowed-rebuilt/$name"
}

# compare_copy ORIGINAL COPY: says whether the copy holds the same bytes.
compare_copy() {
  if cmp -s "$1" "$2"; then
    say "$2 matches the original."
  else
    say "$2 DIFFERS from the original."
    return 1
  fi
}
