# Sourced by e2e.sh: cpack makes a Debian package of the build; unpacked into a folder of
# its own, its trel runs headless to the home screen from the packaged assets and bundles.
command -v dpkg-deb >/dev/null && command -v cpack >/dev/null ||
    { echo "e2e deb_package: no dpkg-deb or cpack; skipped"; exit 77; }
(cd "$out" && cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$out/package" >"$out/cpack.log" 2>&1) ||
    fail "cpack failed: $(tail -3 "$out/cpack.log")"
deb=$(ls "$out"/package/trel_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no trel_*.deb"
dpkg-deb --field "$deb" Depends | grep -q libsdl2 || fail "the package declares no SDL2 dependency"
dpkg-deb -x "$deb" "$out/root"
for file in usr/bin/trel usr/bin/trel-content-server usr/share/applications/trel.desktop \
    usr/share/icons/hicolor/scalable/apps/trel.svg usr/share/trel/assets/commons/config.xml; do
    [ -e "$out/root/$file" ] || fail "the package lacks $file"
done
run_installed "$out/root/usr"
