#!/usr/bin/env bash
# Makes one big maze in every format and has every reader render it at 72 dpi,
# printing each reader's exit status and time, then compares every render with
# Ghostscript's of the PostScript page as the tests do (the disagreeing pixels
# and the pixels of each ink). Not part of the test suite: it takes minutes
# and gigabytes.
#
#   bench/render_big.sh [build folder] [trimaze arguments...]
#
# The build folder (default build) holds trimaze and
# testing/trimaze_compare_images. The default maze, '-x 0 5000 -y 0 5000
# -u 999 999', has a million vertices: far more than a PostScript array may
# hold. KEEP=1 keeps the files and prints their folder.
set -uo pipefail
build=$(realpath "${1:-build}")
bin=$build/trimaze
compare=$build/testing/trimaze_compare_images
shift || true
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(-d 1 -x 0 5000 -y 0 5000 -u 999 999)
dir=$(mktemp -d)
if [ "${KEEP:-}" = 1 ]; then echo "files in $dir"; else trap 'rm -rf "$dir"' EXIT; fi
cd "$dir"

step() {  # step NAME COMMAND...: runs it, prints status and seconds
  local name=$1
  shift
  local start end status
  start=$(date +%s.%N)
  "$@" >"$name.log" 2>&1
  status=$?
  end=$(date +%s.%N)
  printf '%-28s status %d  %6.1f s' "$name" "$status" "$(echo "$end - $start" | bc)"
  [ $status -eq 0 ] || printf '  (%s)' "$(tail -c 300 "$name.log" | tr '\n' ' ')"
  printf '\n'
}

echo "maze: ${args[*]}"
for ext in ps pdf svg png; do
  extra=()
  [ $ext = png ] && extra=(--dpi 72)
  step "trimaze $ext" "$bin" "${args[@]}" "${extra[@]}" --quiet -o "maze.$ext"
  printf '%-28s %s bytes\n' "  maze.$ext" "$(stat -c %s "maze.$ext")"
done
# The PostScript page has no size of its own and is drawn at the drawing's
# coordinates: the reader gets the PDF's page size for it. The reference is
# the same page with --margin 72, which states the other formats' page.
read -r w h < <(grep -ao '/MediaBox \[0 0 [0-9.]* [0-9.]*' maze.pdf | awk '{print $4, $5}')
step "gs maze.ps" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 \
  -dDEVICEWIDTHPOINTS="$w" -dDEVICEHEIGHTPOINTS="$h" -dFIXEDMEDIA -sOutputFile=plain.ppm maze.ps
step "trimaze ps --margin 72" "$bin" "${args[@]}" --margin 72 --quiet -o sized.ps
step "gs sized.ps" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=ps.ppm sized.ps
step "gs maze.pdf" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=gspdf.ppm maze.pdf
step "qpdf --check maze.pdf" qpdf --check maze.pdf
step "pdftoppm maze.pdf" pdftoppm -r 72 -singlefile maze.pdf poppler
step "rsvg-convert maze.svg" rsvg-convert --dpi-x 72 --dpi-y 72 -o rsvg.png maze.svg
pw=$(printf '%.0f' "$w")
ph=$(printf '%.0f' "$h")
echo "<html><body style=\"margin:0\"><img src=\"maze.svg\" style=\"width:${w}px;height:${h}px\"></body></html>" >page.html
step "chromium maze.svg" timeout 900 chromium --headless --no-sandbox --hide-scrollbars \
  --force-device-scale-factor=1 --screenshot="$dir/chromium.png" --window-size="$pw,$ph" \
  "file://$dir/page.html"
echo "against gs of maze.ps:"
"$compare" ps.ppm gspdf.ppm poppler.ppm rsvg.png chromium.png maze.png
