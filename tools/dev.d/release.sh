# The release files and their checks. (Sourced by tools/dev.)

# tools/dev dist: the release files in build/dist: the Windows zip, the
# Debian package and SHA256SUMS over both, then their checks (tests/dist).
cmd_dist() {
  ensure_packages "${dist_packages[@]}"
  cmd_build
  local dist="$build/dist" config
  rm -rf "$dist"
  mkdir -p "$dist"
  for config in win32 host; do
    (cd "$build/$config" && cpack -B "$build/$config/cpack" >/dev/null)
    find "$build/$config/cpack" -maxdepth 1 \( -name '*.zip' -o -name '*.deb' \) -exec mv {} "$dist/" \;
  done
  (cd "$dist" && sha256sum -- *.zip *.deb >SHA256SUMS)
  say "Release files in $dist:"
  ls -l "$dist" >&2
  "$root/tests/dist/check" "$build"
}
