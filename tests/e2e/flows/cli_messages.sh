# Sourced by e2e.sh: what the command line answers, as a table. Each row: the exit status,
# a fixed text the one message line must hold (stdout for status 0, else stderr with the
# log lines left out), and the arguments (env -u NAME … and NAME=VALUE … in front change the
# environment). Every message of a failure is one line that starts with "trel: ".
cp -rL "$ASSETS_DIR" "$out/no-config"
rm "$out/no-config/commons/config.xml"
: >"$out/a-file"
cp -rL "$ASSETS_DIR" "$out/broken-config"
printf '<config>\n  <int id="MaxCacheSize" value="5">\n' >"$out/broken-config/commons/config.xml"
# The user's settings files ($XDG_CONFIG_HOME/trel/config.xml), one fault each on line 3.
user_settings() {
    mkdir -p "$out/config-$1/trel"
    printf '<config>\n    <string id="TrackingSceneId" value="Trel"/>\n    %s\n</config>\n' "$2" \
        >"$out/config-$1/trel/config.xml"
}
user_settings unknown '<int id="NoSuchKey" value="1"/>'
user_settings case '<string id="bundlesite" value="http://127.0.0.1:9"/>'
user_settings number '<int id="MaxCacheSize" value="lots"/>'
user_settings address '<string id="BundlesSite" value="notaurl"/>'
user_settings kind '<string id="MaxCacheSize" value="5"/>'
user_settings broken '<int id="MaxCacheSize" value="5">'
user_settings good '<int id="MaxCacheSize" value="5000"/>'
offline="--headless --offline --data $out/data-settings"
rows=(
    "0|trel 1.0|--version"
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
    "1|File commons/config.xml not found (looked in $out/no-config; give the assets with --assets DIR)|--headless --offline --assets $out/no-config --data $out/data-noconfig"
    "1|trel: $out/broken-config/commons/config.xml:2: Invalid xml (XML_ERROR_PARSING)|--headless --offline --assets $out/broken-config --data $out/data-broken"
    "1|trel: script /nonexistent.trel: cannot be read|$offline --script /nonexistent.trel"
    # Settings from the command line (exit 2) ...
    "2|trel: --set NoSuchKey=1: there is no setting NoSuchKey (the settings: AutoDownloads, BundlesSite, ContentCaFile, ContentKey,|$offline --set NoSuchKey=1"
    "2|trel: --set bundlesite=http://127.0.0.1:9: there is no setting bundlesite; did you mean BundlesSite?|$offline --set bundlesite=http://127.0.0.1:9"
    "2|trel: --set MAXCACHESIZE=5: there is no setting MAXCACHESIZE; did you mean MaxCacheSize?|$offline --set MAXCACHESIZE=5"
    "2|trel: --set MaxCacheSize=lots: MaxCacheSize takes a whole number|$offline --set MaxCacheSize=lots"
    "2|trel: --set BundlesSite=notaurl: BundlesSite takes an address such as https://host/path|$offline --set BundlesSite=notaurl"
    # ... and from the user's settings file (exit 1), with its name and line.
    "1|trel: $out/config-unknown/trel/config.xml:3: there is no setting NoSuchKey (the settings:|XDG_CONFIG_HOME=$out/config-unknown $offline"
    "1|trel: $out/config-case/trel/config.xml:3: there is no setting bundlesite; did you mean BundlesSite?|XDG_CONFIG_HOME=$out/config-case $offline"
    "1|trel: $out/config-number/trel/config.xml:3: MaxCacheSize=\"lots\": MaxCacheSize takes a whole number|XDG_CONFIG_HOME=$out/config-number $offline"
    "1|trel: $out/config-address/trel/config.xml:3: BundlesSite=\"notaurl\": BundlesSite takes an address such as https://host/path|XDG_CONFIG_HOME=$out/config-address $offline"
    "1|trel: $out/config-kind/trel/config.xml:3: <string id=\"MaxCacheSize\">: MaxCacheSize is an <int> entry|XDG_CONFIG_HOME=$out/config-kind $offline"
    "1|trel: $out/config-broken/trel/config.xml:3: Invalid xml (XML_ERROR_MISMATCHED_ELEMENT)|XDG_CONFIG_HOME=$out/config-broken $offline"
    # A good file is taken, and the command line still wins over it.
    "0||XDG_CONFIG_HOME=$out/config-good $offline --set MaxCacheSize=6000"
)
row=0
for entry in "${rows[@]}"; do
    row=$((row + 1))
    IFS='|' read -r want text arguments <<<"$entry"
    read -r -a words <<<"$arguments"
    # env's own -u NAME pairs and NAME=VALUE words come before the program.
    command=(env)
    i=0
    [ "${words[0]}" = env ] && i=1
    while [ "${words[$i]}" = -u ]; do command+=(-u "${words[$((i + 1))]}"); i=$((i + 2)); done
    while [[ "${words[$i]}" =~ ^[A-Z_]+= ]]; do command+=("${words[$i]}"); i=$((i + 1)); done
    command+=(timeout 20 "$TREL" "${words[@]:$i}")
    status=0
    "${command[@]}" >"$out/row$row.out" 2>"$out/row$row.err" </dev/null || status=$?
    [ "$status" -eq "$want" ] || fail "trel $arguments ended with $status, not $want: $(tail -2 "$out/row$row.err")"
    stream="$out/row$row.err"
    [ "$want" -eq 0 ] && stream="$out/row$row.out"
    [ -z "$text" ] || grep -qF -- "$text" "$stream" || fail "trel $arguments did not say '$text': $(tail -2 "$stream")"
    if [ "$want" -ne 0 ]; then
        lines=$(grep -vc '^\[' "$out/row$row.err" || true)
        [ "$lines" -eq 1 ] || fail "trel $arguments printed $lines message lines, not one"
        grep -v '^\[' "$out/row$row.err" | grep -q '^trel: ' || fail "trel $arguments: its message does not start with trel:"
    fi
done
# The last row's settings in the order they apply: the user's file, then the command line.
[ "$(grep -o '<int id="MaxCacheSize" value="[0-9]*"/>' "$out/data-settings/settings/commons/config.xml" | tail -2 | tr '\n' ' ')" = \
    '<int id="MaxCacheSize" value="5000"/> <int id="MaxCacheSize" value="6000"/> ' ] ||
    fail "the user's settings file and --set were not applied in that order"
