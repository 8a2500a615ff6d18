#!/usr/bin/env bash
# Stand-in video player for the end-to-end tests: notes its arguments, "plays" for a second.
echo "$*" >> "${TREL_E2E_PLAYER_LOG:-/dev/null}"
sleep 1
