#!/usr/bin/env bash
# Makes one big maze in every format and has every reader render it, printing
# each reader's exit status, time and image size. Not part of the test suite:
# it takes minutes and gigabytes.
#
#   bench/render_big.sh [trimaze binary] [trimaze arguments...]
#
# The default maze, '-x 0 5000 -y 0 5000 -u 999 999', has a million vertices:
# far more than a PostScript array may hold.
set -uo pipefail
bin=${1:-build/trimaze}
bin=$(realpath "$bin")
shift || true
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(-d 1 -x 0 5000 -y 0 5000 -u 999 999)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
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
size() { printf '%-28s %s\n' "  $1" "$(file -b "$1" | cut -c1-60)"; }

echo "maze: ${args[*]}"
for ext in ps pdf svg png; do
  extra=()
  [ $ext = png ] && extra=(--dpi 36)
  step "trimaze $ext" "$bin" "${args[@]}" "${extra[@]}" --quiet -o "maze.$ext"
  printf '%-28s %s bytes\n' "  maze.$ext" "$(stat -c %s "maze.$ext")"
done
size maze.png
step "gs maze.ps" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r36 -sOutputFile=ps.png maze.ps
size ps.png
step "gs maze.pdf" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r36 -sOutputFile=gspdf.png maze.pdf
size gspdf.png
step "qpdf --check maze.pdf" qpdf --check maze.pdf
step "pdftoppm maze.pdf" pdftoppm -r 36 -gray -png -singlefile maze.pdf poppler
size poppler.png
step "rsvg-convert maze.svg" rsvg-convert --dpi-x 36 --dpi-y 36 -o rsvg.png maze.svg
size rsvg.png
w=$(grep -o 'width="[0-9.]*pt"' maze.svg | head -1 | tr -dc '0-9.')
h=$(grep -o 'height="[0-9.]*pt"' maze.svg | head -1 | tr -dc '0-9.')
pw=$(printf '%.0f' "$(echo "$w / 2" | bc -l)")
ph=$(printf '%.0f' "$(echo "$h / 2" | bc -l)")
echo "<html><body style=\"margin:0\"><img src=\"maze.svg\" style=\"width:${pw}px;height:${ph}px\"></body></html>" >page.html
step "chromium maze.svg" timeout 600 chromium --headless --no-sandbox --hide-scrollbars \
  --force-device-scale-factor=1 --screenshot="$dir/chromium.png" --window-size="$pw,$ph" \
  "file://$dir/page.html"
size chromium.png
