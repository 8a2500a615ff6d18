# Sourced by e2e.sh: the real window under a virtual display with a window manager. Resized to
# 1600 × 800 and to 800 × 1000 the design keeps its shape between bars (the sun's disc in the
# home art stays round: its width and height in the window's picture differ by under 5 %),
# F11 makes the window fill the screen, the window has its icon, and Tab and Return press a
# button.
for tool in Xvfb openbox xdotool xwd xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "e2e window_resize: no $tool (scripts/setup installs it); skipped"; exit 77; }
done
display=""
for number in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || { display=":$number"; break; }
done
[ -n "$display" ] || fail "no free display number"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
app_pid=""
wm_pid=""
stop_display() {
    for pid in $app_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    stop_server
}
trap stop_display EXIT
export DISPLAY="$display"
# Bounded polls: each condition is looked at every 0.1 s, at most 300 times.
wait_for() {
    for _ in $(seq 1 300); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    fail "gave up waiting for: $2"
}
wait_for "xdpyinfo >/dev/null 2>&1 || xwininfo -root >/dev/null 2>&1" "the virtual display"
openbox >"$out/openbox.log" 2>&1 &
wm_pid=$!
"$TREL" --offline --data "$out/data" --analytics "$out/analytics.jsonl" --seed 1 \
    >"$out/window.out" 2>"$out/window.err" &
app_pid=$!
wait_for "grep -qF -- '$(design ScreenFlow:Home)' '$out/analytics.jsonl' 2>/dev/null" "the home screen"
sleep 3  # the star sweep into the home screen is over
window=$(xdotool search --name '^Trel$' | head -1)
[ -n "$window" ] || fail "no window called Trel"
xprop -id "$window" _NET_WM_ICON | grep -q '^_NET_WM_ICON(CARDINAL) =' || fail "the window has no icon"

# Measures the sun's disc in the window's picture NAME.png, the frame being where the log's
# last "frame WxH at X,Y" says: the sun's centre is at (908, 98) of the 1024 × 768 design.
measure_sun() {
    local name="$1" frame fw fh fx fy size w h
    frame=$(grep -o 'frame [0-9]*x[0-9]* at [0-9]*,[0-9]*' "$out/window.err" | tail -1)
    read -r fw fh fx fy <<<"$(echo "$frame" | sed 's/frame \([0-9]*\)x\([0-9]*\) at \([0-9]*\),\([0-9]*\)/\1 \2 \3 \4/')"
    size=$("$WINDOW_PICTURE" blob "$out/$name.png" $((fx + 908 * fw / 1024)) $((fy + 60 * fh / 768))) ||
        fail "no sun in $name.png"
    w=${size%%x*}
    h=${size#*x}
    h=${h%% *}
    echo "e2e window_resize: $name: $frame; the sun's disc is ${w}x$h pixels"
    [ $((w * 100)) -ge $((h * 95)) ] && [ $((h * 100)) -ge $((w * 95)) ] ||
        fail "$name: the sun's disc is ${w}x$h: stretched"
    [ "$w" -ge $((fw / 12)) ] || fail "$name: the sun's disc is too small (${w}x$h)"
}

# picture WINDOW|root NAME: what the window (or the whole screen) shows, as NAME.png.
picture() {
    local what=(-id "$1")
    [ "$1" = root ] && what=(-root)
    xwd "${what[@]}" -silent >"$out/$2.xwd" || fail "xwd could not take $2"
    "$WINDOW_PICTURE" png "$out/$2.xwd" "$out/$2.png" >/dev/null || fail "no picture $2.png"
}

for size in 1600x800 800x1000; do
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    wait_for "grep -q 'window $size: frame' '$out/window.err'" "the frame of the $size window"
    sleep 0.5  # a few frames drawn at that size
    picture "$window" "window-$size"
    measure_sun "window-$size"
done

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# The keyboard: Tab goes over the buttons (the parents' door, then the logo), Return presses.
xdotool key Tab Tab
sleep 0.3
picture "$window" focus
xdotool key Return
wait_for "grep -qF '\"label\": \"LOGO\"' '$out/analytics.jsonl'" "the logo pressed by Tab, Tab, Return"
xdotool key F11
wait_for "grep -q 'window 1920x1080: frame' '$out/window.err'" "a fullscreen frame"
geometry=$(xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\): *//p' | tr '\n' 'x')
[ "$geometry" = "1920x1080x" ] || fail "after F11 the window is ${geometry%x}, not the screen's 1920x1080"
sleep 0.5
picture root fullscreen
measure_sun fullscreen
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
