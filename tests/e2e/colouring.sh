# The colouring games' flows, sourced by e2e.sh (its helpers and $flow, $out set): the game is
# opened from the park selector, played, photographed with its camera button and left; the
# camera's picture must show the paints where the child put them, and the exit must send the
# usage counts in their order.
: "${PIXEL_COLOUR:?}"
export XDG_PICTURES_DIR="$out/pictures"
mkdir -p "$XDG_PICTURES_DIR"

# colour_at X Y RRGGBB: the camera's picture has about that colour at (X, Y), y from the top.
colour_at() {
    local found
    found=$("$PIXEL_COLOUR" "$out/data/capturaTrel.jpg" "$1" "$2" "$3") ||
        fail "the picture has ${found:-nothing} at $1,$2, not $3"
}
track() { echo "\"action\": \"$1\", \"label\": \"$2\", \"value\": $3"; }

start_server "$CONTENT_SERVER" --root "$SITE_DIR"
run_trel "$flow"
[ -s "$out/data/capturaTrel.jpg" ] || fail "the camera button saved no picture"
ls "$XDG_PICTURES_DIR"/Trel-*.jpg >/dev/null 2>&1 || fail "no copy of the picture in the gallery"
case "$flow" in
painting)
    expect_screenshots painting_mid.png painting_page2.png
    colour_at 150 168 ff3b30  # the paper around the cat: the first paint
    colour_at 512 468 00c7be  # the tummy: paint can 5
    colour_at 512 204 8e44d6  # the head: paint can 8
    region differ painting_mid.png painting_page2.png 200 100 600 450
    expect_events "$(screen Trel:Painting)" "$(track click PAINTING_template_changes 2)" \
        "$(track click PAINTING_screenshots_taken 1)" "$(track use PAINTING_paintCan0_used 1)" \
        "$(track use PAINTING_paintCan5_used 1)" "$(track use PAINTING_paintCan8_used 2)" \
        "$(track click PAINTING_paintCan0_clicked 1)" "$(track click PAINTING_paintCan5_clicked 1)" \
        "$(track click PAINTING_template_0_used 1)" "$(track click PAINTING_template_5_used 0)"
    ;;
freedrawing)
    expect_screenshots freedrawing_mid.png
    colour_at 300 468 ff3b30  # on the first stroke, drawn with the first paint
    colour_at 700 343 ff5fa2  # on the second, with paint can 9
    colour_at 300 600 ffffff  # the paper stays white
    expect_events "$(screen Trel:FreeDrawing)" "$(track click DRAWING_template_changes 1)" \
        "$(track click DRAWING_screenshots_taken 1)" "$(track click DRAWING_paintCan9_clicked 1)" \
        "$(track click DRAWING_template_0_used 1)"
    ;;
esac
