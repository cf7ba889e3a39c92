#!/usr/bin/env bash
# trimaze-node.js against the native program: every command line of the
# table runs through both, each in a fresh folder holding the same input
# files; standard output, standard error, exit status and every file written
# must be the same bytes. The viewer, which only the native program has, is
# checked apart.
#   node_matches_native_test.sh NATIVE NODE_SCRIPT SOURCE_DIR
set -uo pipefail
native=$(realpath "$1") node_script=$(realpath "$2") source=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=(
  # The reference runs.
  "-d 3 -b 6 6"
  "-d 1 -c 4 12"
  "-h"
  "-d 9 -x 100 300 -y 100 400 -u 6 8 -r 30"
  ""
  "-u 5"
  "-d 5 -i points.txt -u 4 4"
  "-d 0 -r 200"
  "-d 2 -s 8 5"
  "-d 5"
  "-d 7 -t 6 5"
  "-d 42 -u 10 12 -o maze.ps sol.ps"
  "-d 42 -u 3 3"
  # Rings and spirals, among them shapes the C library's sin and cos place
  # differently, and big ones.
  "-d 1 -c 3 40"
  "-d 1 -s 18 3"
  "-d 5 -c 12 91 -o ring.ps ring-sol.ps"
  "-d 11 -c 60 1500"
  "-d 13 -s 101 97"
  # Random points, several sources, a point file, other rectangles.
  "-d 12 -r 30000"
  "-d 8 -x 0 1000 -y -50 300 -u 8 4 -r 50 -c 3 9"
  "-d 10 -i points.txt -r 30 -o a.ps b.ps"
  # Every vector format and the page options.
  "-d 14 -t 22 28 -o maze.svg solution.pdf"
  "-d 15 -b 9 9 --page=a4 --margin=1in -o maze.pdf solution.ps"
  "-d 16 -c 5 30 --line-width=2 --format=svg"
  "-d 17 -u 5 5 --page=letter --format=pdf -o page.out"
  # Shapes: the built-ins, a text outline and a PNG silhouette, the even fill.
  "-d 3 --shape heart --fill 2000 -o heart.svg heart.pdf"
  "-d 4 -x 0 800 -y 0 600 --shape ellipse -r 3000"
  "-d 5 --shape star -t 30 30"
  "-d 6 --shape ring --fill 1500 -c 5 20 -o ring.ps"
  "-d 7 --shape hexagon --fill 1000 --format=svg"
  "-d 8 -x 0 3000 -y 0 3000 --shape circle --fill 100000 -o big.ps"
  "-d 9 --shape outline.txt --fill 2000 -o outline.ps"
  "-d 10 --shape ring.png --fill 2000 -o silhouette.ps"
  "-d 11 --fill 3000 -r 100"
  "-d 12 --shape outline.txt --count 3 -o book.pdf"
  "-d 1 --shape missing.png -r 10"
  # Silhouettes read by contrast (a yellow star on white), inverted (a white
  # bar on transparency, the transparency inside), and one that falls into
  # pieces under a threshold (its warning).
  "-d 18 --shape star.png --fill 800 -o star.ps"
  "-d 19 --shape bar.png --fill 800 --invert -o bar.svg"
  "-d 20 --shape speck.png --threshold 0.3 --fill 800 -o speck.ps"
  # Sized in cells and on paper: the rectangle chosen, the shape fitted.
  "-d 2 --shape heart --cells 300 --page a4 -o heart.pdf"
  "-d 3 --cell-size 1cm --page letter-landscape -o page.svg"
  "-d 4 --shape star --cell-size 0.5in --page 24x36in --label -o star.ps"
  "-d 5 --cells 300 -u 4 4"
  # Refusals and failures.
  "-d 1 -u 2 3"
  "-d 1 -r 2"
  "-d 1 -i missing.txt"
  "-d 1 -u 4 4 --margin=bogus"
  "-d 1 -q"
  "--version"
  # Seeds past 32 bits, read alike; a page for /dev/stdout.
  "-d 3000000000 -u 4 4"
  "-d 4294967296 -u 4 4 -o maze.svg"
  "-d -3000000000 -u 4 4"
  "-d 1 -u 4 4 -o /dev/stdout sol.pdf"
  # Command lines refused before any file is made.
  "-d 1 -u 4 4 -o bad.pdf --bogus"
  "-d 1 -u 4 4 --count 3 -o b.svg --page"
  "-d 1 -u 4 4 --count 2 --format svg -o /dev/stdout"
  "-d 1 -u 4 4 -i new.ps -o new.ps"
  "-d 1 -u 4 4 --line-width 100000000"
  # PostScript page sizes: written to a hundredth of a point, refused past
  # what a reader takes.
  "-d 1 -u 3 3 --page 99999.53x1000pt"
  "-d 1 -u 3 3 --margin 1000000 -o m.ps"
)
# Standard output closed at start: a page or an answer that it cannot take
# fails alike.
closed=(
  "-d 1 -u 4 4"
  "--help"
  "--version"
  "-d 1 -u 4 4 -o /dev/stdout"
  "-d 1 -u 4 4 -o maze.ps"
)

# A square with a square hole, a ring drawn in black as a PNG, and the
# silhouettes above.
printf '0 0\n100 0\n100 100\n0 100\n\n30 30\n70 30\n70 70\n30 70\n' > "$work/outline.txt"
printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="240">' \
  '<path fill="black" fill-rule="evenodd" d="M 20 120 A 100 100 0 1 0 220 120 A 100 100 0 1 0' \
  '20 120 Z M 70 120 A 50 50 0 1 0 170 120 A 50 50 0 1 0 70 120 Z"/></svg>' > "$work/ring.svg"
rsvg-convert "$work/ring.svg" -o "$work/ring.png" || { echo "FAIL: rsvg-convert"; exit 1; }
svg='<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">'
printf '%s\n' "$svg" '<rect width="200" height="200" fill="white"/>' \
  '<polygon fill="#ffdd00" points="100,5 129,90 195,90 142,140 162,195 100,158 38,195 58,140 5,90 71,90"/>' \
  '</svg>' > "$work/star.svg"
printf '%s\n' "$svg" '<rect x="20" y="80" width="160" height="40" fill="white"/></svg>' > "$work/bar.svg"
printf '%s\n' "$svg" '<rect width="200" height="200" fill="white"/><circle cx="80" cy="100" r="70"/>' \
  '<rect x="180" y="10" width="6" height="6"/></svg>' > "$work/speck.svg"
for f in star bar speck; do
  rsvg-convert "$work/$f.svg" -o "$work/$f.png" || { echo "FAIL: rsvg-convert"; exit 1; }
done

failed=0
# compare ARGS [closed]: runs both, with standard output closed when asked.
compare() {
  local args=$1 closing=${2:-}
  for side in native node; do
    dir=$work/$side
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$source/output/testdata/survey.txt" "$dir/points.txt"
    cp "$work/outline.txt" "$work/ring.png" "$work/star.png" "$work/bar.png" "$work/speck.png" "$dir/"
    # Both see themselves as "trimaze": the name appears in messages.
    if [ $side = native ] && [ -z "$closing" ]; then
      (cd "$dir" && (exec -a trimaze "$native" $args) >stdout 2>stderr; echo $? >status)
    elif [ $side = native ]; then
      (cd "$dir" && (exec -a trimaze "$native" $args) >&- 2>stderr; echo $? >status)
    elif [ -z "$closing" ]; then
      (cd "$dir" && node "$node_script" $args >stdout 2>stderr; echo $? >status)
    else
      (cd "$dir" && node "$node_script" $args >&- 2>stderr; echo $? >status)
    fi
  done
  if ! diff -r "$work/native" "$work/node" >/dev/null; then
    echo "FAIL: trimaze $args ${closing:+(standard output closed)}"
    diff -r "$work/native" "$work/node" | head -5
    failed=1
  fi
}
for args in "${cases[@]}"; do compare "$args"; done
for args in "${closed[@]}"; do compare "$args" closed; done

# Without a window toolkit -g says so and ends with status 1; the file -o
# named stays created and empty.
dir=$work/viewer
mkdir -p "$dir"
(cd "$dir" && node "$node_script" -d 1 -u 4 4 -o a.ps -g >stdout 2>stderr; echo $? >status)
if [ "$(cat "$dir/status")" != 1 ] || [ -s "$dir/stdout" ] || [ ! -e "$dir/a.ps" ] ||
   [ -s "$dir/a.ps" ] || [ "$(cat "$dir/stderr")" != "The viewer is not available in this build" ]; then
  echo "FAIL: trimaze-node.js -g"
  tail "$dir/status" "$dir/stdout" "$dir/stderr"
  failed=1
fi

# Without a PNG writer a PNG page is refused with the options: one line,
# status 1, no file made and an existing one kept.
for args in "-d 1 -u 4 4 -o x.png" "-d 1 -u 4 4 -o old.png" "-d 1 -u 4 4 --format png" \
            "-d 1 -u 4 4 -o a.ps x.png" "-d 1 -u 4 4 --count 2 -o x.png" \
            "-d 1 -u 4 4 -o a.svg --format=png"; do
  dir=$work/png
  rm -rf "$dir" && mkdir -p "$dir"
  echo kept > "$dir/old.png"
  (cd "$dir" && node "$node_script" $args >stdout 2>stderr; echo $? >status)
  if [ "$(cat "$dir/status")" != 1 ] || [ -s "$dir/stderr" ] ||
     [ "$(cat "$dir/stdout")" != "PNG output is not available in this build" ] ||
     [ "$(ls "$dir")" != "$(printf 'old.png\nstatus\nstderr\nstdout')" ] ||
     [ "$(cat "$dir/old.png")" != kept ]; then
    echo "FAIL: trimaze-node.js $args"
    ls "$dir"; tail "$dir/status" "$dir/stdout" "$dir/stderr"
    failed=1
  fi
done

[ $failed -eq 0 ] &&
  echo "all ${#cases[@]} command lines and ${#closed[@]} with standard output closed match," \
       "-g is refused, and so are PNG pages"
exit $failed
