#!/usr/bin/env bash
# One end-to-end flow: starts a content server on 127.0.0.1 (a free port) over the built site,
# runs trel headless with the flow's script(s) and checks the analytics log, the
# screenshots, and what the stand-in video player was handed.
#
#   e2e.sh FLOW OUT_DIR
# with TREL, CONTENT_SERVER, SITE_SERVER, PNG_REGION, SITE_DIR, ASSETS_DIR and BUILD_DIR in
# the environment (CTest sets them).
set -euo pipefail

flow="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
: "${TREL:?}" "${CONTENT_SERVER:?}" "${SITE_SERVER:?}" "${PNG_REGION:?}" "${SITE_DIR:?}"
: "${ASSETS_DIR:?}" "${BUILD_DIR:?}"

rm -rf "$out"
mkdir -p "$out"
cd "$out"
export SDL_AUDIODRIVER=dummy TREL_LOG=debug TREL_E2E_PLAYER_LOG="$out/player.log"
: >"$out/player.log"

server_pid=""
port=""
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=""
    fi
}
trap stop_server EXIT

fail() {
    echo "e2e $flow: $*" >&2
    exit 1
}

# Starts "$@ --port 0" (the server picks a free port of 127.0.0.1 and prints it first) and
# waits until it accepts connections. The log exists before the server starts: the background
# job opens its own redirection only once it runs, which may be after the first look below.
start_server() {
    : >"$out/server.log"
    "$@" --port 0 >"$out/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 200); do
        port=$(sed -n 's|^serving .* on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$out/server.log" | head -1)
        if [ -n "$port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.05
    done
    fail "no content server could be started: $(tail -3 "$out/server.log")"
}

# Runs trel headless with flows/NAME.trel; extra trel options follow. Videos go to the
# stand-in player unless a case empties `player` (the in-app player).
player=(--player "$here/fake-player.sh")
run_trel() {
    local name="$1"
    shift
    "$TREL" --headless --script "$here/flows/$name.trel" --data "$out/data" \
        --analytics "$out/analytics.jsonl" --seed 1 "${player[@]}" \
        --set "BundlesSite=http://127.0.0.1:${port:-9}" "$@" >"$out/$name.out" 2>"$out/$name.err" ||
        fail "trel failed on $name.trel: $(grep -v '^\[' "$out/$name.err" | tail -3)"
}

# Each argument must occur in the analytics log, in this order (fixed strings).
expect_events() {
    local from=1 pattern found
    for pattern in "$@"; do
        found=$(tail -n "+$from" "$out/analytics.jsonl" | grep -nF -- "$pattern" | head -1 | cut -d: -f1)
        [ -n "$found" ] || fail "analytics: no '$pattern' after line $((from - 1))"
        from=$((from + found))
    done
}

expect_no_event() {
    if grep -qF -- "$1" "$out/analytics.jsonl"; then fail "analytics: unexpected '$1'"; fi
}

design() { echo "\"kind\": \"design\", \"name\": \"$1\""; }
screen() { echo "\"kind\": \"screen\", \"name\": \"$1\""; }

# Each screen named must have sent, in this order, its "ScreenFlow:" design event and its
# "Trel:" screen event (the screen-tracking convention), one screen after the other.
expect_screen_flow() {
    local name patterns=()
    for name in "$@"; do patterns+=("$(design "ScreenFlow:$name")" "$(screen "Trel:$name")"); done
    expect_events "${patterns[@]}"
}

expect_screenshots() {
    local file
    for file in "$@"; do [ -s "$out/$file" ] || fail "no screenshot $file"; done
}

# Runs the trel installed under PREFIX, against its own content server and site, to home.
run_installed() {
    TREL="$1/bin/trel"
    start_server "$1/bin/trel-content-server" --root "$1/share/trel/site"
    run_trel start_to_home
    expect_screenshots home.png
    expect_screen_flow Splash Home
}

# region same|differ A B X Y W H (pixels, y from the top)
region() {
    "$PNG_REGION" "$1" "$out/$2" "$out/$3" "$4" "$5" "$6" "$7" >/dev/null ||
        fail "pictures $2 and $3 are not $1 in $4,$5 ${6}x$7"
}

case "$flow" in
start_to_home)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel start_to_home
    expect_screenshots splash.png home.png
    expect_events "$(design ScreenFlow:Splash)" "$(screen Trel:Splash)" \
        "$(design ScreenFlow:Home)" "$(screen Trel:Home)"
    ;;
parents)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel parents
    expect_screenshots gate.png parents.png parents_scrolled.png credits.png
    region differ parents.png parents_scrolled.png 0 0 1024 768
    expect_screen_flow Splash Home ForParents Credits ForParents Home
    ;;
settings)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    # A week of play for the chart: on each of the six days before today a stretch of use
    # (a screen line every 5 min), and a game played today.
    now=$(date +%s)
    mkdir -p "$out/data"
    touch "$out/data/trel.lock"  # the seeded folder is Trel's own
    for day in 1 2 3 4 5 6; do
        start=$((now - day * 86400))
        for minute in $(seq 0 5 $((day * 13 % 50 + 10))); do
            printf '{"kind": "screen", "name": "Trel:Home", "value": 0, "time": %d}\n' $((start + minute * 60))
        done
    done >"$out/analytics.jsonl"
    printf '{"kind": "track", "category": "Stories", "action": "play", "label": "story_moon", "value": 1, "time": %d}\n' \
        $((now - 86400)) >>"$out/analytics.jsonl"
    printf '{"game": "keytar", "event": "open", "time": %d}\n{"game": "keytar", "event": "close", "time": %d}\n' \
        $((now - 900)) $((now - 300)) >"$out/data/games.jsonl"
    run_trel settings
    expect_screenshots settings_sound.png settings_downloads.png settings_storage.png settings_confirm.png \
        settings_week.png
    region differ settings_storage.png settings_confirm.png 0 0 1024 768
    region differ settings_sound.png settings_week.png 0 0 1024 768
    grep -qx "MusicMuted=true" "$out/data/parents.settings" || fail "the muted music was not stored"
    grep -qx "MusicVolume=50" "$out/data/parents.settings" || fail "the music volume was not stored"
    run_trel settings_restart
    expect_screen_flow Splash Home ForParents Settings ForParents Home Splash Home
    run_trel settings_downloads_off --data "$out/data_off" --analytics "$out/analytics_off.jsonl" \
        --set AutoDownloads=false --set TapDownloads=false
    expect_screenshots settings_downloads_off.png
    grep -qF '"Video:downloadsOff:story_lost_balloon"' "$out/analytics_off.jsonl" ||
        fail "the tap on a story not here did not meet the parents' setting"
    if grep -qF '"MediaBundles:Download:' "$out/analytics_off.jsonl"; then
        fail "a download started although the parents turned downloads off"
    fi
    ;;
more_apps)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel more_apps
    expect_screenshots more_apps.png more_apps_gate.png
    expect_screen_flow Splash Home MoreApps Home
    expect_no_event "MoreApps:open"
    ;;
exit)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel exit
    expect_screenshots exit_gate.png
    grep -qx "trel: the app was left" "$out/exit.out" || fail "the app was not left"
    expect_screen_flow Splash Home
    ;;
stories_offline)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel catalogue
    stop_server
    run_trel stories_offline --offline
    expect_screenshots stories_offline.png popup.png popup_closed.png
    region differ stories_offline.png popup.png 312 284 400 200
    region same stories_offline.png popup_closed.png 0 0 1024 120
    expect_events "$(design ScreenFlow:Histories)" "$(design Video:offline:story_lost_balloon)" \
        "\"category\": \"Video\", \"action\": \"offline\", \"label\": \"story_lost_balloon\", \"value\": 1"
    expect_no_event "Video:download:"
    # the popup is modal and one at a time: the taps behind it did nothing
    [ "$(grep -cF '"name": "Video:offline:' "$out/analytics.jsonl")" -eq 1 ] || fail "a second popup"
    ;;
first_start_offline)
    # Never an empty screen: offline from the very first start the shipped story and clip show
    # their thumbnail and title (compared with an app that ships none: the empty-list picture).
    run_trel first_start_offline --offline
    cp -rL "$ASSETS_DIR" "$out/assets-none"
    cp -r "$BUILD_DIR/generated-assets/bundles" "$out/assets-none/"
    rm "$out/assets-none/bundles/story_brave_boat.zip" "$out/assets-none/bundles/clip_sunny_day.zip"
    perl -0pi -e 's|<bundle id="(story_brave_boat\|clip_sunny_day)".*?</bundle>||gs' \
        "$out/assets-none/bundles/bundles.xml"
    run_trel empty_lists --offline --assets "$out/assets-none" --data "$out/data-none"
    expect_screenshots first_stories.png first_clips.png empty_stories.png empty_clips.png
    for screen in stories clips; do
        region differ "first_$screen.png" "empty_$screen.png" 362 300 300 220  # thumbnail
        region differ "first_$screen.png" "empty_$screen.png" 312 60 400 60    # title
    done
    expect_events "$(design Video:play:story_brave_boat)" "$(design ScreenFlow:Clips)"
    expect_no_event "Video:offline:"
    grep -q "story_brave_boat/video.mp4" "$out/player.log" || fail "the shipped story did not play"
    ;;
download_marks)
    start_server "$SITE_SERVER" --root "$SITE_DIR" --hold /story_lost_balloon.zip \
        --release "$out/download_ring.png"
    run_trel download_marks
    expect_screenshots download_ring.png download_badge.png
    grep -q "download of story_lost_balloon: [1-9]" "$out/download_marks.err" &&
        ! grep -q "download of story_lost_balloon: 100%" <(sed -n '1,/download_ring.png/p' "$out/download_marks.err") ||
        fail "no part-way progress before the screenshot"
    region differ download_ring.png download_badge.png 462 316 100 100  # ring, then none
    region differ download_ring.png download_badge.png 612 252 48 48    # no badge, then one
    ;;
download_retry)
    start_server "$SITE_SERVER" --root "$SITE_DIR" --cut /story_lost_balloon.zip
    run_trel download_retry
    expect_screenshots download_failed.png download_retried.png
    # The cut answer brought the first half; the retry asked only for the rest.
    archive="$SITE_DIR/story_lost_balloon.zip"
    half=$(($(stat -c %s "$archive") / 2))
    asked=$(grep "^GET /story_lost_balloon.zip" "$out/server.log" || true)
    [ "$asked" = "$(printf 'GET /story_lost_balloon.zip\nGET /story_lost_balloon.zip Range: bytes=%d-' "$half")" ] ||
        fail "the story was not asked for whole, then from byte $half on: $asked"
    expect_events "$(design Video:download:story_lost_balloon)" "$(design Video:download:story_lost_balloon)" \
        "$(design MediaBundles:Unpack:story_lost_balloon)"
    [ "$(grep -c '"name": "HttpBundleAccess:bundleDownloadError"' "$out/analytics.jsonl")" -eq 1 ] ||
        fail "the continued download failed too"
    # Byte-exact: every entry of the server's archive, and nothing else, with the story's bytes.
    unpacked="$out/data/bundles/story_lost_balloon"
    [ "$(unzip -Z1 "$archive" | sort)" = "$(cd "$unpacked" && find . -type f | sed 's|^\./||' | sort)" ] ||
        fail "the retried story's files are not the archive's entries"
    for entry in $(unzip -Z1 "$archive"); do
        cmp -s "$unpacked/$entry" "$here/../../content/story_lost_balloon/$entry" ||
            fail "the retried story's $entry is not the one on the server"
    done
    region differ download_failed.png download_retried.png 462 316 100 100  # retry mark, then none
    ;;
stories_online)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel stories_online
    expect_screenshots stories_second.png stories_after_video.png clips.png
    expect_events "$(design ScreenFlow:Histories)" "$(design Video:download:story_lost_balloon)" \
        "$(design MediaBundles:Download:story_lost_balloon)" \
        "$(design MediaBundles:Unpack:story_lost_balloon)" \
        "\"name\": \"Video:play:story_lost_balloon\", \"value\": 2" \
        "$(screen "Stories:Story Lost balloon")" "$(design ScreenFlow:Home)" "$(design ScreenFlow:Clips)"
    grep -q "download of story_lost_balloon: 100%" "$out/stories_online.err" ||
        fail "the stories screen got no final progress notice"
    [ -s "$out/data/bundles/story_lost_balloon/video.mp4" ] || fail "the story was not unpacked"
    # The cache path keeps the catalogue's "/" after the writable directory's own.
    grep -qxE -- "-- $out/data//?bundles/story_lost_balloon/video.mp4" "$out/player.log" ||
        fail "the player was not handed the story's video: $(cat "$out/player.log")"
    ;;
stories_video)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    player=()
    run_trel stories_video
    expect_screenshots video_marker.png stories_after_video.png
    "$PIXEL_COLOUR" "$out/video_marker.png" 512 384 ff00ff >/dev/null || fail "the video's 1 s picture is not on screen"
    grep -q "the video is over; the music plays" "$out/stories_video.err" || fail "the music did not resume"
    ;;
thumbs)
    start_server "$SITE_SERVER" --root "$SITE_DIR" --hold /thumbs.zip \
        --release "$out/stories_default_thumbs.png"
    run_trel thumbs
    expect_screenshots stories_default_thumbs.png stories_thumbs.png
    region differ stories_default_thumbs.png stories_thumbs.png 362 300 300 220
    expect_events "$(design ScreenFlow:Histories)" "$(design MediaBundles:Unpack:thumbs)"
    ;;
park_selector)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel park_selector
    expect_screenshots park_first.png park_second.png park_again.png
    region differ park_first.png park_second.png 312 0 400 110
    region same park_second.png park_again.png 312 0 400 110
    expect_screen_flow Splash Home ParkSelector Home ParkSelector
    ;;
tour)
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    run_trel tour
    expect_screenshots $(sed -n 's/^screenshot //p' "$here/flows/tour.trel")
    # The screens in the order shown (the puppet games send no screen event).
    screens=(Splash Home ForParents Credits ForParents Home MoreApps Home ParkSelector Painting
        ParkSelector FreeDrawing ParkSelector Keytar ParkSelector Drum ParkSelector Xylofon
        ParkSelector Tuba ParkSelector)
    patterns=()
    for name in "${screens[@]}"; do patterns+=("$(screen "Trel:$name")"); done
    expect_events "${patterns[@]}" "$(screen Accordion)" "$(screen Trel:ParkSelector)" \
        "$(screen Trel:ParkSelector)" "$(screen Trel:ParkSelector)" "$(screen Trel:Home)" \
        "$(screen Trel:Histories)" "$(design MediaBundles:Unpack:story_lost_balloon)" \
        "$(screen "Stories:Story Lost balloon")" "$(screen Trel:Home)" "$(screen Trel:Clips)" \
        "$(screen Trel:Home)"
    [ "$(grep -c '"kind": "screen"' "$out/analytics.jsonl")" -eq 31 ] || fail "not 31 screen events"
    [ -s "$out/player.log" ] || fail "the video player was never started"
    ;;
cli)
    "$TREL" --help >"$out/help.txt" || fail "--help failed"
    for option in --assets --data --set --offline --size --seed --analytics --player \
        --headless --fullscreen --audio --script --help; do
        grep -q -- "^  $option" "$out/help.txt" || fail "--help does not list $option"
    done
    # Every script command, the host's and the app's, is documented.
    for command in "wait SECONDS" "frames N" "tap X Y" "tap @NAME" "down|move|up ID X Y" "EVENT ; EVENT" \
        "drag X1 Y1" "key back" "background" "foreground" "screenshot FILE" "expect scene NAME" "quit" \
        "wait catalogue" "wait bundle ID" "wait video"; do
        grep -q -- "^  $command " "$out/help.txt" || fail "--help does not document '$command'"
    done
    # A malformed app command is an error, not a wait that never happens.
    printf 'wait bundle   # no id\n' >"$out/bad.trel"
    status=0
    "$TREL" --headless --offline --data "$out/data-bad" --script "$out/bad.trel" 2>"$out/bad-script.err" ||
        status=$?
    [ "$status" -eq 1 ] || fail "a malformed app command ended with $status, not 1"
    grep -q 'bad.trel:1: ' "$out/bad-script.err" || fail "no message names the bad line"
    status=0
    "$TREL" --no-such-option 2>"$out/bad.err" || status=$?
    [ "$status" -eq 2 ] || fail "an unknown option ended with $status, not 2"
    # Errors that reach the top end the program with their exact message.
    # A private copy (links followed): the packaged assets themselves are never written.
    cp -rL "$ASSETS_DIR" "$out/broken"
    [ ! -L "$out/broken" ] && [ "$(cd "$out/broken" && pwd -P)" != "$(cd "$ASSETS_DIR" && pwd -P)" ] ||
        fail "the assets could not be copied"
    rm -f "$out/broken/home/home.xml" "$out/broken/commons/config.xml"
    cp "$ASSETS_DIR/commons/config.xml" "$out/broken/commons/config.xml"
    printf '<ui><sparkle/></ui>\n' >"$out/broken/home/home.xml"
    status=0
    "$TREL" --headless --assets "$out/broken" --data "$out/data-broken" --offline \
        --script "$here/flows/start_to_home.trel" >/dev/null 2>"$out/layout.err" || status=$?
    [ "$status" -eq 1 ] || fail "a layout error ended with $status, not 1"
    grep -qx "trel: Invalid node sparkle" "$out/layout.err" || fail "layout error: $(tail -2 "$out/layout.err")"
    rm -f "$out/broken/commons/config.xml"
    grep -v 'id="BundlesSite"' "$ASSETS_DIR/commons/config.xml" >"$out/broken/commons/config.xml"
    status=0
    "$TREL" --headless --assets "$out/broken" --data "$out/data-broken" --offline \
        --script "$here/flows/start_to_home.trel" >/dev/null 2>"$out/config.err" || status=$?
    [ "$status" -eq 1 ] || fail "a configuration error ended with $status, not 1"
    grep -qx "trel: String BundlesSite not found" "$out/config.err" ||
        fail "configuration error: $(tail -2 "$out/config.err")"
    ;;
relative_assets)
    # --assets given relative to the current directory finds every picture and reaches home.
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    ln -s "$ASSETS_DIR" "$out/assets"
    run_trel start_to_home --assets assets
    expect_screenshots splash.png home.png
    expect_screen_flow Splash Home
    if grep -q "picture not found" "$out/start_to_home.err"; then
        fail "pictures were missed: $(grep "picture not found" "$out/start_to_home.err" | head -3)"
    fi
    ;;
missing_picture)
    # One splash logo and the transition's backdrop are missing: each is shown as nothing,
    # with one warning naming the file, and the app still reaches home.
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    cp -rL "$ASSETS_DIR" "$out/assets"
    rm "$out/assets/splash/zandu.png" "$out/assets/transitions/bg.png"
    run_trel start_to_home --assets "$out/assets"
    expect_screenshots splash.png home.png
    expect_screen_flow Splash Home
    for file in splash/zandu.png transitions/bg.png; do
        grep -q "$file" "$out/start_to_home.err" || fail "no warning names $file"
    done
    ;;
install)
    # An installed trel finds its assets (and the packed bundles) relative to itself.
    cmake --install "$BUILD_DIR" --prefix "$out/prefix" >"$out/install.log" || fail "install failed"
    for program in trel trel-bundle trel-content-server; do
        [ -x "$out/prefix/bin/$program" ] || fail "$program was not installed"
    done
    run_installed "$out/prefix"
    [ -d "$out/data/bundles/PARK_MUSIC" ] || fail "the installed local bundles were not unpacked"
    ;;
window)
    # Under a virtual display the app opens its window and runs on to the home screen.
    command -v xvfb-run >/dev/null || { echo "e2e window: no xvfb-run; skipped"; exit 77; }
    start_server "$CONTENT_SERVER" --root "$SITE_DIR"
    timeout -s TERM 60 xvfb-run -a "$TREL" --data "$out/data" --analytics "$out/analytics.jsonl" \
        --seed 1 --set "BundlesSite=http://127.0.0.1:$port" >"$out/window.out" 2>"$out/window.err" &
    window_pid=$!
    for _ in $(seq 1 600); do
        grep -qF -- "$(design ScreenFlow:Home)" "$out/analytics.jsonl" 2>/dev/null && break
        kill -0 "$window_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    grep -q 'Renderer: window' "$out/window.err" || fail "no window was opened: $(tail -3 "$out/window.err")"
    expect_screen_flow Splash Home
    ;;
painting | freedrawing)
    source "$here/colouring.sh"
    ;;
*)
    # A flow with its own checks in flows/FLOW.sh, sourced here with the helpers above.
    [ -f "$here/flows/$flow.sh" ] || fail "unknown flow"
    . "$here/flows/$flow.sh"
    ;;
esac
echo "e2e $flow: passed (pictures in $out)"
