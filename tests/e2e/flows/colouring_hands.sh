# Sourced by e2e.sh: the colouring games under two hands (flows/colouring_hands.trel). The
# painting must fill where the second finger lifted while the first rests on the shelf, and
# nothing when the shelf finger lifts; three fingers must draw three strokes with paper between
# them; the trip to the background must keep the drawing; the two undos take back the last two
# strokes only; and the camera's picture must hold the drawing without any button or can.
export XDG_PICTURES_DIR="$out/pictures"
mkdir -p "$XDG_PICTURES_DIR"
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
run_trel colouring_hands
expect_screenshots hands_painting_resting.png hands_painting_lifted.png hands_three_fingers.png \
    hands_after_background.png hands_undone.png
# colour PICTURE X Y RRGGBB: the picture has about that colour at (X, Y), y from the top.
colour() {
    local found
    found=$("$PIXEL_COLOUR" "$out/$1" "$2" "$3" "$4") ||
        fail "$1 has ${found:-nothing} at $2,$3, not $4"
}
red=ff3b30 white=ffffff
colour hands_painting_resting.png 512 468 $red  # the tummy, tapped beside the shelf finger
colour hands_painting_resting.png 150 168 $red  # the paper around the cat
colour hands_painting_lifted.png 512 264 $white # the head: lifting the shelf finger filled nothing
colour hands_painting_lifted.png 150 168 $red
# on each stroke, clear of the page's lines
strokes="200 518 456 478 720 420"
on_strokes() {
    local file="$1"
    set -- $strokes
    while [ $# -gt 1 ]; do colour "$file" "$1" "$2" $red; shift 2; done
}
on_strokes hands_three_fingers.png
for x in 325 575; do colour hands_three_fingers.png $x 518 $white; done  # no band between fingers
colour hands_after_background.png 300 148 $red    # the strokes drawn before the trip
colour hands_after_background.png 300 608 $red
on_strokes hands_after_background.png
colour hands_undone.png 300 148 $white            # the two undos took the last two back
colour hands_undone.png 300 608 $white
on_strokes hands_undone.png
picture=data/capturaTrel.jpg
[ -s "$out/$picture" ] || fail "the camera button saved no picture"
on_strokes $picture
colour $picture 60 50 $white    # exit
colour $picture 164 50 $white   # undo
colour $picture 962 50 $white   # camera
colour $picture 50 730 $white   # a paint can on the shelf
colour $picture 990 720 $white  # the page turns
