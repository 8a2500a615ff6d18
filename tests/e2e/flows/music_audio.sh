# The music park heard: the real mixer on SDL's disk audio driver; every keytar key and
# xylophone bar sounds its note at the pitch tools/artgen/music.py generates it at, one at a
# time and as a chord (sourced by e2e.sh).
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
pitch="$BUILD_DIR/tests/e2e/e2e-note-pitch"
# The mixer's device: 44.1 kHz, two channels of signed 16-bit samples.
# Both games at once (each plays in real time, mostly asleep), each with its own data.
players=()
for game in keytar xylofon; do
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/$game.raw" run_trel "music_audio_$game" --audio sdl \
        --data "$out/data-$game" --analytics "$out/analytics-$game.jsonl" &
    players+=($!)
done
status=0
for player in "${players[@]}"; do wait "$player" || status=1; done
[ "$status" -eq 0 ] || exit 1  # run_trel said why
for game in keytar xylofon; do
    grep -q "audio driver disk" "$out/music_audio_$game.err" ||
        fail "$game: the disk audio driver was not used: $(grep -i audio "$out/music_audio_$game.err" | tail -2)"
done
"$pitch" "$out/keytar.raw" 44100 2 C5 D5 E5 F5 G5 A5 B5 C6 C5+E5+G5 >"$out/keytar.pitch" ||
    fail "keytar: $(cat "$out/keytar.pitch")"
"$pitch" "$out/xylofon.raw" 44100 2 C6 D6 E6 F6 G6 A6 B6 C7 C6+E6+G6 >"$out/xylofon.pitch" ||
    fail "xylophone: $(cat "$out/xylofon.pitch")"
cat "$out/keytar.pitch" "$out/xylofon.pitch"
