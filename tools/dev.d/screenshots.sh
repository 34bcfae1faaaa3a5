# tools/dev screenshots: the README's pictures. (Sourced by tools/dev.)

# The Wine tests that take the pictures run again, and each picture is
# cropped to its window (the desktop around it is one plain colour, which
# ImageMagick's -trim takes away) into docs/images, so that they show what
# the programs show today.
cmd_screenshots() {
  cmd_build
  test_win32 -R '^(selfextract\.windows|windowed\.dravikon)$'
  mkdir -p "$root/docs/images"
  local shot
  for shot in selfextract-progress dravikon-split; do
    convert "$wine_tests/screenshots/$shot.png" -trim +repage "$root/docs/images/$shot.png"
    say "docs/images/$shot.png: $(identify -format '%wx%h' "$root/docs/images/$shot.png")"
  done
}
