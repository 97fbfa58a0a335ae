#!/usr/bin/env bash
# Sets up a fresh machine (packages, configure, build, game data) and starts
# the game.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ZELVO_ROOT/scripts/install-deps.sh"
zelvo_configure_and_build "$ZELVO_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$ZELVO_ROOT/build"
exec ./zelvo
