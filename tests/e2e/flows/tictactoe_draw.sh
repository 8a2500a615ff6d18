# Sourced by e2e.sh: a tic-tac-toe game that ends in a draw.
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
run_trel tictactoe_draw
expect_screenshots tictactoe_full.png tictactoe_after_draw.png
grep -q "puppets: tic-tac-toe: a draw" "$out/tictactoe_draw.err" || fail "the game was not a draw"
if grep -q "player wins" "$out/tictactoe_draw.err"; then fail "a draw was reported as a win"; fi
# A full board, then an empty one: the chips of the squares 00 and 10 are gone.
region differ tictactoe_full.png tictactoe_after_draw.png 332 234 80 80
region differ tictactoe_full.png tictactoe_after_draw.png 472 234 80 80
expect_screen_flow Splash Home ParkSelector ParkSelector
