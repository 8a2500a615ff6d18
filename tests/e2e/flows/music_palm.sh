# The music park played with palms, glides and a song (sourced by e2e.sh): every finger of a
# palm makes its note, the pressed keys light up in their own colours, the song's next key
# glows until the tune is over.
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
run_trel music_palm
expect_screenshots palm_keytar.png palm_drum.png palm_xylofon.png palm_tuba.png palm_accordion.png \
    song_keytar.png song_keytar_done.png song_xylofon.png
click() { echo "\"category\": \"UserBehaviour\", \"action\": \"click\", \"label\": \"$1\", \"value\": $2"; }
# Keytar: ten fingers (eight keys, two small keys), a glide over eight keys, the 14 notes of the
# tune (the wrong keys of the song only play their notes; this flow plays none).
expect_events "$(click KEYTAR_keyboard 32)" "$(click DRUM_bigDrumhead 2)" "$(click DRUM_drumhead 2)" \
    "$(click DRUM_cymbal 2)" "$(click XYLOFON_keys 30)" "$(click TUBA_Key_0 2)" "$(click TUBA_Key_1 3)" \
    "$(click TUBA_Key_2 2)" "$(click TUBA_Key_3 2)"
pixel() {
    "$PIXEL_COLOUR" "$out/$1" "$2" "$3" "$4" >/dev/null || fail "$1 at $2,$3 is not $4 ($5)"
}
pixel palm_keytar.png 200 520 df6746 "the first white key, pressed, is red"
pixel palm_keytar.png 560 530 4f7cde "the sixth white key, pressed, is blue"
pixel song_keytar.png 560 454 f2eebe "the tune's next key glows"
pixel song_keytar.png 632 454 fdfdfd "the other keys stay white"
pixel song_keytar_done.png 560 454 fdfdfd "the glow is gone once the tune is over"
# The bursts: notes fly from the fingers on the small keys, inside their ripples.
region differ song_keytar_done.png palm_keytar.png 180 230 260 60
