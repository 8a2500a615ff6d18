# Sourced by e2e.sh: cpack packages the build that exists (it builds the app and its tools,
# never a test or a benchmark); lintian, desktop-file-validate and appstreamcli find nothing
# to say against the package; unpacked into a folder of its own and started headless from /
# with no server anywhere, its trel reads the installed site through file:// addresses,
# downloads a story that is not shipped and plays it.
for tool in dpkg-deb cpack lintian desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "e2e deb_package: no $tool (scripts/setup installs it); skipped"; exit 77; }
done
started=$(date +%s%N)
(cd "$out" && cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$out/package" >"$out/cpack.log" 2>&1) ||
    fail "cpack failed: $(tail -3 "$out/cpack.log")"
echo "e2e deb_package: cpack took $((($(date +%s%N) - started) / 1000000)) ms"
if grep -E "Built target .*(test|bench|fuzz)" "$out/cpack.log"; then fail "cpack built tests or benchmarks"; fi
deb=$(ls "$out"/package/trel_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no trel_*.deb"
dpkg-deb --field "$deb" Depends | grep -q libsdl2 || fail "the package declares no SDL2 dependency"

# lintian: no error and no warning; at --pedantic nothing about hardening or documents. A
# sanitizer build (CI's) is built without the release hardening flags, which its runtime
# replaces: there only the hardening tags are let through.
lintian --pedantic --display-info --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1 || true
if grep -E '^[EW]: ' "$out/lintian.txt"; then fail "lintian: $(grep -cE '^[EW]: ' "$out/lintian.txt") errors or warnings"; fi
named='hardening-|documentation-outside|no-manual-page|no-copyright|no-changelog'
grep -qE '^TREL_SANITIZE:[A-Z]*=.+' "$BUILD_DIR/CMakeCache.txt" && named='documentation-outside|no-manual-page|no-copyright|no-changelog'
if grep -E "$named" "$out/lintian.txt"; then
    fail "lintian names hardening, documents or manual pages"
fi
grep -E '^[EWIPX]: ' "$out/lintian.txt" >&2 || true  # what remains, for the record

dpkg-deb -x "$deb" "$out/root"
usr="$out/root/usr"
for file in bin/trel bin/trel-bundle bin/trel-content-server bin/trel-layout share/applications/trel.desktop \
    share/icons/hicolor/scalable/apps/trel.svg share/icons/hicolor/48x48/apps/trel.png \
    share/icons/hicolor/128x128/apps/trel.png share/icons/hicolor/256x256/apps/trel.png \
    share/metainfo/com.example.trel.metainfo.xml share/doc/trel/copyright share/doc/trel/changelog.gz \
    share/man/man1/trel.1.gz share/man/man1/trel-bundle.1.gz share/man/man1/trel-content-server.1.gz \
    share/man/man1/trel-layout.1.gz share/trel/assets/commons/config.xml share/trel/site/bundles.xml; do
    [ -e "$usr/$file" ] || fail "the package lacks /usr/$file"
done
desktop-file-validate "$usr/share/applications/trel.desktop" >"$out/desktop.txt" 2>&1 ||
    fail "desktop-file-validate: $(cat "$out/desktop.txt")"
[ ! -s "$out/desktop.txt" ] || fail "desktop-file-validate: $(cat "$out/desktop.txt")"
appstreamcli validate --no-net "$usr/share/metainfo/com.example.trel.metainfo.xml" >"$out/appstream.txt" 2>&1 ||
    fail "appstreamcli: $(cat "$out/appstream.txt")"
! grep -qE '^[EW]: ' "$out/appstream.txt" || fail "appstreamcli: $(cat "$out/appstream.txt")"
zcat "$usr/share/man/man1/trel.1.gz" | grep -q 'KEY=VALUE' || fail "trel's manual page lacks its options"
[ "$("$usr/bin/trel" --version)" = "trel $(dpkg-deb --field "$deb" Version)" ] || fail "the versions differ"

# No server: the installed site, through its file:// address. The story downloaded is one the
# package does not ship among its assets.
story=story_lost_balloon
[ ! -e "$usr/share/trel/assets/bundles/$story.zip" ] || fail "$story is shipped; pick another"
sed "s|^screenshot |screenshot $out/|" "$here/flows/stories_online.trel" >"$out/installed.trel"
status=0
(cd / && env -u TREL_LOG XDG_CONFIG_HOME="$out/no-config" "$usr/bin/trel" --headless --script "$out/installed.trel" \
    --data "$out/data" --analytics "$out/analytics.jsonl" --seed 1 --player "$here/fake-player.sh" \
    >"$out/installed.out" 2>"$out/installed.err") || status=$?
[ "$status" -eq 0 ] || fail "the installed trel failed: $(grep -v '^\[' "$out/installed.err" | tail -3)"
expect_screenshots stories_second.png stories_after_video.png
expect_events "$(design Video:download:$story)" "$(design MediaBundles:Download:$story)" \
    "$(design MediaBundles:Unpack:$story)" "\"name\": \"Video:play:$story\", \"value\": 2"
grep -qxE -- "-- $out/data//?bundles/$story/video.mp4" "$out/player.log" ||
    fail "the downloaded story did not play: $(cat "$out/player.log")"
grep -q "file://$usr/share/trel/site" "$out/data/settings/commons/config.xml" ||
    fail "the installed BundlesSite is not the installed site"
