# Sourced by e2e.sh: a tic-tac-toe game that ends in a draw.
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
run_trel tictactoe_draw
expect_screenshots tictactoe_full.png tictactoe_draw_ending.png tictactoe_after_draw.png
grep -q "puppets: tic-tac-toe: a draw" "$out/tictactoe_draw.err" || fail "the game was not a draw"
if grep -q "player wins" "$out/tictactoe_draw.err"; then fail "a draw was reported as a win"; fi
# The ending: both puppets bow (the right one has come home from its step aside, the left one
# leans towards the board) while the board still shows the game.
region differ tictactoe_full.png tictactoe_draw_ending.png 720 40 240 140
region differ tictactoe_full.png tictactoe_draw_ending.png 30 400 220 120
region same tictactoe_full.png tictactoe_draw_ending.png 332 234 60 60
# A full board, then an empty one: the chips of the squares 00 and 10 are gone.
region differ tictactoe_full.png tictactoe_after_draw.png 332 234 80 80
region differ tictactoe_full.png tictactoe_after_draw.png 472 234 80 80
expect_screen_flow Splash Home ParkSelector ParkSelector
