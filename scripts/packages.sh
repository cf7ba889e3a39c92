# The Debian packages each build needs, and the apt steps the build scripts
# share. Sourced by scripts/build and .ci/run.

# The program: compiler, CMake, the viewer's GLUT, zlib for PDF, cairo for PNG,
# librsvg and stb_image for the outlines of --shape files.
program_packages=(cmake g++ make pkg-config freeglut3-dev libglu1-mesa-dev zlib1g-dev
                  libcairo2-dev librsvg2-dev libstb-dev)
# The tests: GoogleTest, MPFR (the reference for the sine and cosine), the
# page readers, a private X server for the viewer, Chromium for the web page.
test_packages=(libgtest-dev libmpfr-dev ghostscript poppler-utils qpdf librsvg2-bin chromium
               xvfb xauth xdotool x11-apps x11-utils libgl1-mesa-dri)
# The web page and trimaze-node.js: emscripten, Node, and dpkg-dev to unpack
# zlib's source package.
web_packages=(emscripten node-acorn nodejs dpkg-dev)

# Waits this long for another apt or dpkg run to finish.
apt_lock_seconds=900

# Both run apt-get through $sudo when the caller sets it (sudo, or empty as root).

# AptUpdate [apt options...]: apt-get update, waiting while another run
# holds the lists (apt-get update itself does not wait for the lock).
AptUpdate() {
  local waited=0 out
  while ! out=$(${sudo:-} apt-get -o DPkg::Lock::Timeout=$apt_lock_seconds "$@" update -qq 2>&1); do
    if [[ $out != *"Could not get lock"* ]] || [ $waited -ge $apt_lock_seconds ]; then
      printf '%s\n' "$out" >&2
      return 1
    fi
    sleep 5
    waited=$((waited + 5))
  done
  # Warnings (a mirror that answered slowly) are still worth seeing.
  [ -z "$out" ] || printf '%s\n' "$out" >&2
}

# InstallMissing packages...: installs those of the packages that are not
# installed yet, after one apt-get update.
InstallMissing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ -n "${sudo:-}" ] && ! command -v "$sudo" >/dev/null; then
    echo "Installing ${missing[*]} needs root or sudo" >&2
    return 1
  fi
  echo "Installing ${missing[*]}" >&2
  AptUpdate
  ${sudo:-} env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=$apt_lock_seconds install -y -qq "${missing[@]}" >/dev/null
}

# WriteSourceEntries DIR: the machine's Debian archives as deb-src entries in
# DIR/sources.list.d (from /etc/apt/sources.list and from the .list and
# .sources files of /etc/apt/sources.list.d, whichever exist), with DIR's own
# empty lists and cache, for an apt configuration private to the build.
# The security archive keeps no sources of its own, so it is left out.
WriteSourceEntries() {
  local dir=$1 f
  rm -rf "$dir" && mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  : >"$dir/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && !/security/ { $1 = "deb-src"; print }' "$f"
  done | awk '!seen[$0]++' >"$dir/sources.list.d/archive.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    cat "$f"
    echo
  done | awk 'BEGIN { RS = ""; ORS = "\n\n" }
              /(^|\n)Types:([^\n]* )?deb( |\n|$)/ && !/security/ && !/(^|\n)Enabled: *no/ {
                sub(/Types:[^\n]*/, "Types: deb-src"); if (!seen[$0]++) print }' \
    >"$dir/sources.list.d/archive.sources"
  if [ ! -s "$dir/sources.list.d/archive.list" ] && [ ! -s "$dir/sources.list.d/archive.sources" ]; then
    echo "no Debian archive found in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
    return 1
  fi
}
