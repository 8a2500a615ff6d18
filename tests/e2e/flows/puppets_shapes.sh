# Sourced by e2e.sh: both puppet games on the three screen shapes a child meets most (4:3,
# 16:10, 19.5:9): tic-tac-toe's start, a win and a draw, whack-a-puppet's start and a hit.
# Every screenshot is kept as SHAPE_NAME.png (4x3_tictactoe_win.png, ...). Each run starts
# from a fresh writable directory, so every shape sees the same first start.
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
for shape in 4x3:1024x768 16x10:1280x800 19.5x9:2340x1080; do
    name="${shape%%:*}" size="${shape#*:}" fw="${size%x*}" fh="${size#*x}"
    width=$(( (fw * 768 + fh - 1) / fh ))  # the visible width in design units
    sed "s/CENTRE_X/$(( width / 2 ))/" "$here/flows/whack_hit.trel" >"$out/whack_hit.trel"
    rm -rf "$out/data"
    run_trel tictactoe_win --size "$size"
    rm -rf "$out/data"
    run_trel tictactoe_draw --size "$size"
    rm -rf "$out/data"
    "$TREL" --headless --script "$out/whack_hit.trel" --data "$out/data" --seed 1 --size "$size" \
        --set "BundlesSite=http://127.0.0.1:$port" >"$out/whack_hit.out" 2>"$out/whack_hit.err" ||
        fail "trel failed on whack_hit.trel at $size: $(grep -v '^\[' "$out/whack_hit.err" | tail -3)"
    grep -q "puppets: tic-tac-toe: the left player wins" "$out/tictactoe_win.err" || fail "no win at $size"
    grep -q "puppets: tic-tac-toe: a draw" "$out/tictactoe_draw.err" || fail "no draw at $size"
    for file in tictactoe_empty tictactoe_win tictactoe_full tictactoe_draw_ending whack_start whack_hit; do
        [ -s "$out/$file.png" ] || fail "no screenshot $file.png at $size"
        mv "$out/$file.png" "$out/${name}_$file.png"
    done
    # The hit puppet spins in the middle of the upper row (pixels: design units × fh / 768).
    region differ "${name}_whack_start.png" "${name}_whack_hit.png" \
        $(( fw / 2 - 80 * fh / 768 )) $(( 180 * fh / 768 )) $(( 160 * fh / 768 )) $(( 140 * fh / 768 ))
done
