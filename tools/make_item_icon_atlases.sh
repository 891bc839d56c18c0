#!/bin/sh
# Draws the item icon atlases of the built-in data roots with the content tool: every block, part,
# kit and tool of each root into "Gui/IconMap" (data/Data), "Gui/IconMapChallenge"
# (data/ChallengeData) and "Gui/IconMapSurvival" (data/Survival), a ".png" with its ".xml" image
# set, which the game's item windows and the tile editor's library show. Run it again after the
# shapes, kits or tools change. Needs a built Kilnworks and a display (SDL's offscreen driver does).
#
#     tools/make_item_icon_atlases.sh [build folder, default build]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export RIGWORK_INSTALL_DIR="$ROOT" RIGWORK_USER_DIR="$WORK/user" RIGWORK_LOG_DIR="$WORK/logs" \
  SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
"$BUILD/Kilnworks/Kilnworks" --hidden
