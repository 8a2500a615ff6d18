# Sourced by e2e.sh: a tic-tac-toe game won by the left player.
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
run_trel tictactoe_win
expect_screenshots tictactoe_empty.png tictactoe_before_win.png tictactoe_win.png tictactoe_next.png
grep -q "puppets: tic-tac-toe: the left player wins" "$out/tictactoe_win.err" || fail "the left player did not win"
# The top row gets its stroke and the board flashes; the next game starts on an empty board.
region differ tictactoe_before_win.png tictactoe_win.png 300 250 420 50
region differ tictactoe_before_win.png tictactoe_win.png 290 350 440 60
region same tictactoe_empty.png tictactoe_next.png 300 200 420 420
expect_screen_flow Splash Home ParkSelector ParkSelector
