# Sourced by e2e.sh: whack-a-puppet until a stage is complete; its celebration must be seen.
start_server "$CONTENT_SERVER" --root "$SITE_DIR"
run_trel whack_stage
log="$out/whack_stage.err"
stage=$(grep -n "puppets: whack-a-puppet: stage complete" "$log" | head -1 | cut -d: -f1)
[ -n "$stage" ] || fail "no stage was completed"
# The last round before the stage's final hit, and the second after it (0.5–1 s into the
# celebration, when the cheering sun stands in the lower right).
before=$(head -n "$stage" "$log" | sed -n 's/.*screenshot \(round_[0-9]*\.png\)$/\1/p' | tail -1)
earlier=$(head -n "$stage" "$log" | sed -n 's/.*screenshot \(round_[0-9]*\.png\)$/\1/p' | tail -2 | head -1)
during=$(tail -n "+$stage" "$log" | sed -n 's/.*screenshot \(round_[0-9]*\.png\)$/\1/p' | sed -n 2p)
[ -n "$before" ] && [ -n "$earlier" ] && [ -n "$during" ] || fail "no rounds around the stage's end"
cp "$out/$during" "$out/whack_celebration.png"
region same "$earlier" "$before" 780 520 120 100
region differ "$before" whack_celebration.png 780 520 120 100
grep -q "puppets: whack-a-puppet: hearts reset" "$log" || fail "the hearts were not reset after the stage"
