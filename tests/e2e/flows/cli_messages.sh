# Sourced by e2e.sh: what the command line answers, as a table. Each row: the exit status,
# a fixed text the one message line must hold (stdout for status 0, else stderr with the
# log lines left out), and the arguments (env -u … in front unsets variables).
cp -rL "$ASSETS_DIR" "$out/no-config"
rm "$out/no-config/commons/config.xml"
: >"$out/a-file"
rows=(
    "0|trel 0.1|--version"
    "0|Usage: trel|--help"
    "2|unknown option --frobnicate|--frobnicate"
    "2|--size needs WxH in pixels, got \"0x10\"|--headless --size 0x10"
    "2|--size 16384x16384 is too large: each side may be at most 8192 pixels|--headless --size 16384x16384"
    "2|--size 8193x600 is too large|--headless --size 8193x600"
    "2|--seed needs a number|--seed soon"
    "2|--script needs --headless|--script x.trel"
    "2|--set needs KEY=VALUE|--headless --set nothing"
    "2|no display (DISPLAY and WAYLAND_DISPLAY are unset); run it with --headless|env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER --offline --data $out/data-nodisplay"
    "1|cannot write into the data directory $out/a-file/data|--headless --offline --data $out/a-file/data --set MaxCacheSize=1"
    "1|File commons/config.xml not found|--headless --offline --assets $out/no-config --data $out/data-noconfig"
)
row=0
for entry in "${rows[@]}"; do
    row=$((row + 1))
    IFS='|' read -r want text arguments <<<"$entry"
    read -r -a words <<<"$arguments"
    command=("$TREL" "${words[@]}")
    if [ "${words[0]}" = env ]; then
        # env's own -u NAME pairs come before the program.
        command=(env)
        i=1
        while [ "${words[$i]}" = -u ]; do command+=(-u "${words[$((i + 1))]}"); i=$((i + 2)); done
        command+=(timeout 20 "$TREL" "${words[@]:$i}")
    fi
    status=0
    "${command[@]}" >"$out/row$row.out" 2>"$out/row$row.err" </dev/null || status=$?
    [ "$status" -eq "$want" ] || fail "trel $arguments ended with $status, not $want: $(tail -2 "$out/row$row.err")"
    stream="$out/row$row.err"
    [ "$want" -eq 0 ] && stream="$out/row$row.out"
    grep -qF -- "$text" "$stream" || fail "trel $arguments did not say '$text': $(tail -2 "$stream")"
    if [ "$want" -ne 0 ]; then
        lines=$(grep -vc '^\[' "$out/row$row.err" || true)
        [ "$lines" -eq 1 ] || fail "trel $arguments printed $lines message lines, not one"
    fi
done
