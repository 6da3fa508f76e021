#!/usr/bin/env bash
# Builds the .deb of this build tree, checks its contents and dependencies, has lintian,
# desktop-file-validate and appstreamcli judge it, unpacks it into a scratch root with
# dpkg -x and starts the unpacked program under Xvfb: it must show its window and create
# its collection in a fresh home folder.
set -euo pipefail
build="$1"
cpack="$2"
source_dir="$3"
project_version="$4"  # the version the program reports (it is built from the same one)

work="$(mktemp -d)"
app_pid=""
xvfb_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! (cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
fi
deb="$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || fail "no .deb was written"

info="$(dpkg-deb --info "$deb")"
echo "$info" | grep -q "Package: morvel-vinyl-library" || fail "package name"
depends="$(echo "$info" | sed -n 's/^ Depends: //p')"
for lib in libqt6widgets6 libsqlite3-0 libcurl4 libportaudio2 libssl3 libzip4 ca-certificates; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done

contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/bin/morvel-vinyl-library \
            ./usr/share/applications/morvel-vinyl-library.desktop \
            ./usr/share/metainfo/com.morvel.vinyllibrary.metainfo.xml \
            ./usr/share/doc/morvel-vinyl-library/copyright \
            ./usr/share/doc/morvel-vinyl-library/changelog.gz \
            ./usr/share/man/man1/morvel-vinyl-library.1.gz \
            ./usr/share/man/hu/man1/morvel-vinyl-library.1.gz \
            ./usr/share/icons/hicolor/48x48/apps/morvel-vinyl-library.png \
            ./usr/share/icons/hicolor/256x256/apps/morvel-vinyl-library.png \
            ./usr/share/icons/hicolor/scalable/apps/morvel-vinyl-library.svg; do
  echo "$contents" | grep -qF " $path" || fail "package lacks $path"
done
# The program trusts the system's certificate store: the package carries no CA bundle.
if echo "$contents" | grep -E '\.(pem|crt)$'; then fail "the package holds a certificate bundle"; fi

# Debian's own judgement: no error and no warning. Informational tags are shown, and
# pedantic ones left out, without failing the test.
lintian --version >/dev/null 2>&1 || fail "lintian is not installed (scripts/install-deps.sh)"
if ! lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi
cat "$work/lintian.log"

root="$work/root"
dpkg -x "$deb" "$root"
# Every library under the GNU Lesser General Public License that the program links
# directly is named in the package's copyright notice.
lgpl_names=(libQt6:"Qt 6" libvips:libvips libsoxr:libsoxr libsecret:libsecret
            libglib-2.0:GLib libgobject-2.0:GLib libgio-2.0:GLib)
needed="$(readelf -d "$root/usr/bin/morvel-vinyl-library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
[ -n "$needed" ] || fail "readelf lists no library the program needs"
copyright="$(tr '\n' ' ' <"$root/usr/share/doc/morvel-vinyl-library/copyright" | tr -s ' ')"
for lib in $needed; do
  for entry in "${lgpl_names[@]}"; do
    prefix="${entry%%:*}"
    name="${entry#*:}"
    case "$lib" in
      "$prefix"*) echo "$copyright" | grep -qF "$name" || fail "the copyright notice does not name $name ($lib)" ;;
    esac
  done
done
grep -q '^Icon=morvel-vinyl-library$' "$root/usr/share/applications/morvel-vinyl-library.desktop" || fail "desktop entry icon"
grep -q '^Exec=morvel-vinyl-library$' "$root/usr/share/applications/morvel-vinyl-library.desktop" || fail "desktop entry command"
desktop-file-validate "$root/usr/share/applications/morvel-vinyl-library.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
grep -q '^Name\[hu\]=' "$root/usr/share/applications/morvel-vinyl-library.desktop" || fail "desktop entry has no Hungarian name"
grep -q '^Comment\[hu\]=' "$root/usr/share/applications/morvel-vinyl-library.desktop" || fail "desktop entry has no Hungarian comment"
# The metainfo: valid without reaching the network, naming this version, and every
# screenshot it lists is one of those kept beside it in the sources.
metainfo="$root/usr/share/metainfo/com.morvel.vinyllibrary.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
version="$(echo "$info" | sed -n 's/^ Version: //p')"
[ "$version" = "$project_version" ] || fail "the package is version $version, the program $project_version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo names no release $version"
shots="$(grep -o '/screenshots/[^<]*\.png' "$metainfo" | sed 's|^/screenshots/||')"
[ -n "$shots" ] || fail "the metainfo lists no screenshot"
for shot in $shots; do
  [ -s "$source_dir/packaging/screenshots/$shot" ] || fail "screenshot $shot is not in packaging/screenshots"
done
grep -q '<summary xml:lang="hu">' "$metainfo" || fail "the metainfo has no Hungarian summary"
zcat "$root/usr/share/doc/morvel-vinyl-library/changelog.gz" | head -n 1 | grep -qF "($version)" ||
  fail "the change log does not begin with version $version"
for page in man/man1 man/hu/man1; do
  zcat "$root/usr/share/$page/morvel-vinyl-library.1.gz" | head -n 1 | grep -qF "Morvel Vinyl Library $version\"" ||
    fail "the manual page in $page does not name version $version"
done

home="$work/home"
mkdir -p "$home"
cat >"$work/run.sh" <<'SCRIPT'
#!/usr/bin/env bash
# Inside Xvfb: start the program, wait for its window, report, stop it.
"$1" >"$2/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Morvel Vinyl Library"'; then
    echo "window shown"
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then echo "program ended early"; cat "$2/app.log"; exit 1; fi
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null || { echo "program ended"; cat "$2/app.log"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true
SCRIPT
# The X server picks a free display itself and reports it (-displayfd): choosing one by
# looking for lock files races with a server on that display that is just shutting down.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb reported no display"
display=":$(head -n 1 "$work/display")"
output="$(HOME="$home" DISPLAY="$display" QT_QPA_PLATFORM=xcb bash "$work/run.sh" \
          "$root/usr/bin/morvel-vinyl-library" "$work")" || fail "the installed program did not run: $output"
echo "$output"
echo "$output" | grep -q "window shown" || fail "no window appeared"
[ -f "$home/.morvel_vinyl_library/vinyl.db" ] || fail "the collection was not created in the home folder"
echo "PASS: $(basename "$deb") installs and starts"
