# Sourced by e2e.sh: both puppet games on the three screen shapes a child meets most (4:3,
# 16:10, 19.5:9): tic-tac-toe's start, a win and a draw, whack-a-puppet's start and a hit.
# The shapes run side by side, each in its own folder (4x3/, 16x10/, 19.5x9/) with a fresh
# writable directory for every run, so every shape sees the same first start.
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
play_shape() {
    local name="$1" size="$2" fw="${2%x*}" fh="${2#*x}" width
    out="$out/$name"
    mkdir -p "$out"
    cd "$out"
    width=$(( (fw * 768 + fh - 1) / fh ))  # the visible width in design units
    sed "s/CENTRE_X/$(( width / 2 ))/" "$here/flows/whack_hit.trel" >"$out/whack_hit.trel"
    run_trel tictactoe_win --size "$size" --data "$out/win"
    run_trel tictactoe_draw --size "$size" --data "$out/draw"
    "$TREL" --headless --script "$out/whack_hit.trel" --data "$out/whack" --seed 1 --size "$size" \
        --set "BundlesSite=http://127.0.0.1:$port" >"$out/whack_hit.out" 2>"$out/whack_hit.err" ||
        fail "trel failed on whack_hit.trel at $size: $(grep -v '^\[' "$out/whack_hit.err" | tail -3)"
    grep -q "puppets: tic-tac-toe: the left player wins" "$out/tictactoe_win.err" || fail "no win at $size"
    grep -q "puppets: tic-tac-toe: a draw" "$out/tictactoe_draw.err" || fail "no draw at $size"
    expect_screenshots tictactoe_empty.png tictactoe_win.png tictactoe_full.png \
        tictactoe_draw_ending.png whack_start.png whack_hit.png
    # The hit puppet spins in the middle of the upper row (pixels: design units × fh / 768).
    region differ whack_start.png whack_hit.png \
        $(( fw / 2 - 80 * fh / 768 )) $(( 180 * fh / 768 )) $(( 160 * fh / 768 )) $(( 140 * fh / 768 ))
}
jobs=()
for shape in 4x3:1024x768 16x10:1280x800 19.5x9:2340x1080; do
    ( play_shape "${shape%%:*}" "${shape#*:}" ) &
    jobs+=($!)
done
for job in "${jobs[@]}"; do wait "$job" || fail "a screen shape failed (see above)"; done
