# Debian packages the builds and tests need; installed when missing, quietly.
# (Sourced by tools/dev.)

host_packages=(cmake g++ make libgtest-dev libgmock-dev googletest libdeflate-dev libisal-dev strace python3)
# The Windows builds and their tests under Wine: mingw-w64 for 32-bit x86 (the
# programs) and 64-bit x86 (the tests, where the kernel cannot run 32-bit
# code), Wine with its own fonts (Tahoma, Marlett), a virtual display and
# screenshots, and the locale sources from which the Wine tests compile the
# user locales they run in.
win32_packages=(g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 wine32:i386 fonts-wine xvfb imagemagick locales)
# The 32-bit Linux build of the portable code, run through user-mode
# emulation where the kernel runs no 32-bit x86 code itself.
host32_packages=(g++-i686-linux-gnu qemu-user-static)
# The release packages: dpkg-shlibdeps computes the Debian package's
# dependencies; lintian, man and unzip check what was made.
dist_packages=(dpkg-dev lintian man-db unzip)
# The fuzz build: clang and its libFuzzer runtime.
fuzz_packages=(clang libclang-rt-14-dev)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' \
      || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "Installing: ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}
