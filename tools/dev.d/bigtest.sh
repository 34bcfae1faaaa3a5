# tools/dev bigtest: inputs of 4 GiB and more. (Sourced by tools/dev.)

# tools/dev bigtest [FOLDER]: inputs of 4 GiB and more, too slow and too big
# for every test run. A sparse input of 4 GiB + 3 bytes (random bytes at its
# start, across the 4 GiB mark and at its end, zeros between) is split by the
# Linux dravik into chunks of 4 GiB - 1 byte (the largest file FAT32 holds)
# and of 1 GiB, each set rebuilt by the Linux dravikx; one of 4 GiB + 1 byte
# in chunks of 4 GiB - 1 is rebuilt by the Windows stub under Wine, whose box
# must say it succeeded; the first input, through a pipe as standard input,
# in chunks of 1 GiB is rebuilt by dravikx. Every copy is compared with its input, and each run
# says its time. FOLDER (default build/bigtest) needs about 9 GiB free; it is
# removed at the end.
cmd_bigtest() {
  local out status=0
  out=$(realpath -m "${1:-$build/bigtest}")
  cmd_build >/dev/null
  rm -rf "$out" && mkdir -p "$out"
  big_linux_round_trip "$out" $(( (1 << 32) + 3 )) 4294967295 || status=1
  big_linux_round_trip "$out" $(( (1 << 32) + 3 )) 1073741824 || status=1
  big_windows_stub "$out" $(( (1 << 32) + 1 )) 4294967295 || status=1
  big_stdin_round_trip "$out" $(( (1 << 32) + 3 )) 1073741824 || status=1
  rm -rf "$out"
  [ "$status" -eq 0 ] && say "bigtest: every copy matches its input." || say "bigtest FAILED."
  return $status
}

# make_big_input FILE SIZE: sparse, with random bytes where an offset
# counted in 32 bits would go wrong.
make_big_input() {
  local file=$1 size=$2
  rm -f "$file"
  truncate -s "$size" "$file"
  head -c 1048576 /dev/urandom | dd of="$file" conv=notrunc status=none
  head -c 1048576 /dev/urandom |
    dd of="$file" bs=65536 seek=$(( (1 << 32) - 524288 )) oflag=seek_bytes conv=notrunc status=none
  truncate -s "$size" "$file"
  head -c 1000 /dev/urandom | dd of="$file" seek=$(( size - 1000 )) oflag=seek_bytes conv=notrunc status=none
}

# big_split OUT SIZE CHUNK [DRAVIK]: OUT/big.bin of SIZE bytes split into
# OUT/chunks; checks that no chunk is above CHUNK bytes and that the first
# chunk carries the 16-byte file record.
big_split() {
  local out=$1 size=$2 chunk=$3 dravik=${4:-$build/host/bin/dravik} started=$SECONDS
  rm -rf "$out/chunks" && mkdir -p "$out/chunks"
  make_big_input "$out/big.bin" "$size"
  (cd "$out/chunks" && "$dravik" "$out/big.bin" "$chunk" -y >/dev/null) || return 1
  say "Split $size bytes into chunks of $chunk in $(( SECONDS - started )) s:"
  ls -l "$out/chunks" >&2
  python3 "$root/tools/dev.d/file-record.py" "$out/chunks/big.exe" "$chunk" "$out/chunks" "$size"
}

big_linux_round_trip() {
  big_split "$1" "$2" "$3" || return 1
  big_linux_rebuild "$1"
}

# big_linux_rebuild OUT: the set in OUT/chunks rebuilt by the Linux dravikx
# and compared with OUT/big.bin; all of it removed after.
big_linux_rebuild() {
  local out=$1 started=$SECONDS status=0
  rm -rf "$out/linux" && mkdir -p "$out/linux"
  (cd "$out/linux" && "$build/host/bin/dravikx" "$out/chunks/big.exe" </dev/null) || status=1
  say "Rebuilt by the Linux dravikx in $(( SECONDS - started )) s."
  compare_copy "$out/big.bin" "$out/linux/big.bin" || status=1
  rm -rf "$out/chunks" "$out/linux" "$out/big.bin"
  return $status
}

# big_stdin_round_trip OUT SIZE CHUNK: the same kind of input through a
# pipe (`dravik - CHUNK -o=big.bin`), whose size the split learns at its
# end, rebuilt by the Linux dravikx.
big_stdin_round_trip() {
  local out=$1 size=$2 chunk=$3 started=$SECONDS
  rm -rf "$out/chunks" && mkdir -p "$out/chunks"
  make_big_input "$out/big.bin" "$size"
  (cd "$out/chunks" && cat "$out/big.bin" | "$build/host/bin/dravik" - "$chunk" -o=big.bin -y \
    >/dev/null) || return 1
  say "Split $size bytes from standard input into chunks of $chunk in $(( SECONDS - started )) s."
  big_linux_rebuild "$out"
}

# The stub's road with the time a 4 GiB join takes.
big_windows_stub() {
  local out=$1 size=$2 chunk=$3 dravik status=0 started
  if ! have_wine uidriver.exe; then
    say "No Wine or no Windows build here: the Windows stub was not run."
    return 0
  fi
  [ "$(wine_test_arch)" = i686 ] ||
    say "This Wine runs 64-bit programs only: the set carries the tests build's 64-bit stub."
  dravik=$(windows_dravik "$out")
  big_split "$out" "$size" "$chunk" "$dravik" || return 1
  rm -rf "$out/windows" && mkdir -p "$out/windows"
  started=$SECONDS
  stub_road "$out/chunks/big.exe" "$out/windows" "$out/windows.log" 3000 || status=1
  say "Rebuilt by the Windows stub under Wine in $(( SECONDS - started )) s."
  compare_copy "$out/big.bin" "$out/windows/big.bin" || status=1
  [ "$status" -eq 0 ] || cp "$out/windows.log" "$build/bigtest-windows.log"
  rm -rf "$out/chunks" "$out/windows" "$out/big.bin"
  return $status
}
