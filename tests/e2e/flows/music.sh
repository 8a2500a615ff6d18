# The music park: every instrument played with several fingers and left; the analytics hold
# each exit's events with its counts (sourced by e2e.sh).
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
