# The music park's flows, sourced by e2e.sh (its helpers and variables in scope).
#   music        every instrument played and left; the analytics hold each exit's counts
#   music_audio  the real mixer on SDL's disk audio driver: every keytar key and xylophone bar
#                sounds its note (the pitches tools/artgen/music.py generates them at)
case "$flow" in
music)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel music
    expect_screenshots keytar.png drum.png xylofon.png tuba.png accordion.png
    click() { echo "\"category\": \"UserBehaviour\", \"action\": \"click\", \"label\": \"$1\", \"value\": $2"; }
    expect_screen_flow Splash Home ParkSelector Keytar ParkSelector Drum ParkSelector Xylofon \
        ParkSelector Tuba ParkSelector
    expect_events "$(design ScreenFlow:Keytar)" "$(click KEYTAR_flowerKey 1)" "$(click KEYTAR_keyboard 7)" \
        "$(design ScreenFlow:Drum)" "$(click DRUM_bigDrumhead 1)" "$(click DRUM_drumhead 1)" \
        "$(click DRUM_cymbal 2)" \
        "$(design ScreenFlow:Xylofon)" "$(click XYLOFON_keys 7)" \
        "$(design ScreenFlow:Tuba)" "$(click TUBA_Key_0 1)" "$(click TUBA_Key_1 1)" "$(click TUBA_Key_2 2)" \
        "$(click TUBA_Key_3 1)" \
        "$(design ScreenFlow:Accordion)" "$(screen Accordion)" "$(click ACCORDION_trumpet_over 1)" \
        "$(click ACCORDION_trumpet_down 1)" "$(click ACCORDION_music_starts 1)" "$(design ScreenFlow:ParkSelector)" \
        "$(design ScreenFlow:Keytar)" "$(design ScreenFlow:ParkSelector)"
    [ "$(grep -c KEYTAR_keyboard "$out/analytics.jsonl")" -eq 1 ] || fail "the back key sent exit events"
    ;;
music_audio)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    pitch="$BUILD_DIR/tests/e2e/e2e-note-pitch"
    # The mixer's device: 44.1 kHz, two channels of signed 16-bit samples.
    for game in keytar xylofon; do
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/$game.raw" run_trel "music_audio_$game" --audio sdl
        grep -q "audio driver disk" "$out/music_audio_$game.err" ||
            fail "$game: the disk audio driver was not used: $(grep -i audio "$out/music_audio_$game.err" | tail -2)"
    done
    "$pitch" "$out/keytar.raw" 44100 2 C5 D5 E5 F5 G5 A5 B5 C6 C5+E5+G5 >"$out/keytar.pitch" ||
        fail "keytar: $(cat "$out/keytar.pitch")"
    "$pitch" "$out/xylofon.raw" 44100 2 C6 D6 E6 F6 G6 A6 B6 C7 C6+E6+G6 >"$out/xylofon.pitch" ||
        fail "xylophone: $(cat "$out/xylofon.pitch")"
    cat "$out/keytar.pitch" "$out/xylofon.pitch"
    ;;
esac
