# Sourced by e2e.sh: scripts/run --help shows the app's options; scripts/run --offline without
# a display tours the screens into a new folder of its own and ends saying where the pictures
# are and how to run the app again.
root="$(cd "$here/../.." && pwd)"
BUILD_DIR="$BUILD_DIR" bash "$root/scripts/run" --help >"$out/help.out" 2>&1 || fail "scripts/run --help failed"
grep -q '^Usage: trel' "$out/help.out" || fail "scripts/run --help does not show trel's options"
env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$BUILD_DIR" bash "$root/scripts/run" --offline \
    >"$out/run.out" 2>"$out/run.err" || fail "scripts/run --offline failed: $(tail -3 "$out/run.err")"
tour=$(sed -n 's|^run: 10 screenshots of the tour in \(.*\):$|\1|p' "$out/run.out")
[ -n "$tour" ] && [ -d "$tour" ] || fail "the run did not say where its 10 screenshots are: $(tail -5 "$out/run.out")"
for picture in 01-splash 04-credits 06-home 09-stories 10-clips; do
    [ -s "$tour/$picture.png" ] || fail "the tour took no $picture.png"
done
tail -3 "$out/run.out" | grep -qF "run it again directly" || fail "the last lines do not say how to run the app again"
cp "$tour"/04-credits.png "$out/"
rm -rf "$tour"
