# The build folders and their test runs. (Sourced by tools/dev.)
#   build/host        the Linux programs and every portable test
#   build/win32       the Windows programs we ship (32-bit x86)
#   build/win32-tests the same sources with the tests, run under Wine
#   build/host32      the portable code as 32-bit x86 Linux programs
#   build/host-asan   the host build under the sanitizers (fuzz.sh)

# The Linux dravik carries the Windows stub as soon as the Windows build has
# made it (before that, a placeholder): its sets self-extract on Windows too.
configure_host() {
  local stub="$build/win32/bin/dravikx.exe"
  [ -f "$stub" ] || stub=
  cmake -S "$root" -B "$build/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_STUB="$stub" \
    "$@" >/dev/null
}

build_host() {
  ensure_packages "${host_packages[@]}"
  configure_host
  cmake --build "$build/host" -j "$jobs"
}

test_host() {
  ctest --test-dir "$build/host" --output-on-failure -j "$jobs" "$@"
}

# The Windows configurations. build/win32: the programs we ship, 32-bit x86,
# mingw's win32 thread model. build/win32-tests: the same sources with the
# posix thread model (GoogleTest needs std::mutex), the unit tests, the UI
# driver and the Wine tests, which also check build/win32's programs. The
# tests build is 32-bit x86 where this kernel runs 32-bit code; where it
# cannot (no IA-32 emulation, as in some virtual machines) no 32-bit program
# starts under Wine, and it is 64-bit x86 instead.
wine_test_arch() {
  if [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo i686
  else
    echo x86_64
  fi
}

# configure_cross FOLDER TOOLCHAIN ARGS...: a build folder made for another
# toolchain is made anew (CMake keeps the first one it was given).
configure_cross() {
  local dir=$1 toolchain="$root/cmake/$2.cmake"
  shift 2
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DDRAVIK_PACK="$build/host/bin/dravik-pack" "$@" >/dev/null
}

build_win32() {
  ensure_packages "${win32_packages[@]}"
  configure_cross "$build/win32" mingw-i686 -DDRAVIK_TESTS=OFF
  cmake --build "$build/win32" -j "$jobs"
  configure_cross "$build/win32-tests" "mingw-$(wine_test_arch)" -DDRAVIK_MINGW_THREADS=posix \
    -DDRAVIK_SHIPPED_BIN="$build/win32/bin"
  cmake --build "$build/win32-tests" -j "$jobs"
}

# The Wine tests, with the harness up for them (wine.sh).
test_win32() {
  with_harness ctest --test-dir "$build/win32-tests" --output-on-failure -j "$jobs" "$@"
}

cmd_build() {
  build_host
  build_win32
  # Packs the fresh stub into the Linux dravik.
  if [ -f "$build/win32/bin/dravikx.exe" ]; then
    configure_host
    cmake --build "$build/host" -j "$jobs"
  fi
}

# build/host32: the portable code, the joiner and their unit and fault tests
# as 32-bit x86 Linux programs, where size_t and pointers are 32 bits wide as
# in the Windows programs we ship.
build_host32() {
  ensure_packages "${host32_packages[@]}"
  cmake -S "$root" -B "$build/host32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_PACK="$build/host/bin/dravik-pack" >/dev/null
  cmake --build "$build/host32" -j "$jobs"
}

test_host32() {
  ctest --test-dir "$build/host32" --output-on-failure -j "$jobs"
}
