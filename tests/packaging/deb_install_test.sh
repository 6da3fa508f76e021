#!/usr/bin/env bash
# Builds the .deb of this build tree, checks its contents and dependencies, unpacks it
# into a scratch root with dpkg -x and starts the unpacked program under Xvfb: it must
# show its window and create its collection in a fresh home folder.
set -euo pipefail
build="$1"
cpack="$2"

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
for lib in libqt6widgets6 libsqlite3-0 libcurl4 libportaudio2 libssl3 libzip4; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done

contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/bin/morvel-vinyl-library \
            ./usr/share/morvel-vinyl-library/cacert.pem \
            ./usr/share/applications/morvel-vinyl-library.desktop \
            ./usr/share/icons/hicolor/48x48/apps/morvel-vinyl-library.png \
            ./usr/share/icons/hicolor/256x256/apps/morvel-vinyl-library.png \
            ./usr/share/icons/hicolor/scalable/apps/morvel-vinyl-library.svg; do
  echo "$contents" | grep -qF " $path" || fail "package lacks $path"
done

root="$work/root"
dpkg -x "$deb" "$root"
grep -q '^Icon=morvel-vinyl-library$' "$root/usr/share/applications/morvel-vinyl-library.desktop" || fail "desktop entry icon"
grep -q '^Exec=morvel-vinyl-library$' "$root/usr/share/applications/morvel-vinyl-library.desktop" || fail "desktop entry command"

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
