# Sourced by e2e.sh: scripts/run --help shows the app's options; scripts/run --offline without
# a display tours the screens into a new folder of its own and ends saying where the pictures
# are and how to run the app again, in a command that works as printed; a wrong option is
# refused before anything is built, started or made.
root="$(cd "$here/../.." && pwd)"
# The tours made so far (none in a fresh build: the folder comes with the first tour).
tours() { if [ -d "$BUILD_DIR/tours" ]; then ls "$BUILD_DIR/tours" | wc -l; else echo 0; fi; }
tours_before=$(tours)
status=0
BUILD_DIR="$BUILD_DIR" bash "$root/scripts/run" --bogus >"$out/bogus.out" 2>"$out/bogus.err" || status=$?
[ "$status" -eq 2 ] || fail "scripts/run --bogus ended with $status, not 2"
[ "$(cat "$out/bogus.err")" = "run: unknown option --bogus (scripts/run --help lists the options)" ] ||
    fail "scripts/run --bogus said: $(cat "$out/bogus.out" "$out/bogus.err")"
[ "$(tours)" -eq "$tours_before" ] || fail "scripts/run --bogus made a tour"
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
# The hint, copied from the output, runs the tour again without a display.
hint=$(grep -A1 "run it again directly" "$out/run.out" | tail -1)
rm -f "$tour"/*.png
env -u DISPLAY -u WAYLAND_DISPLAY bash -c "$hint" >"$out/again.out" 2>"$out/again.err" ||
    fail "the hint '$hint' failed: $(grep -v '^\[' "$out/again.err" | tail -2)"
[ -s "$tour/10-clips.png" ] || fail "the hint '$hint' took no pictures"
cp "$tour"/04-credits.png "$out/"
rm -rf "$tour"
