#!/bin/sh
# The pictures of the shipped tiles, as the tile editor draws a saved tile's: the Plotsmith program's
# batch mode opens and saves copies of the tiles in a folder of its own and draws each one's picture
# beside it, named by the tile's uuid; the pictures (not the rewritten copies) are put beside the
# shipped tiles, where the world editor's tile list looks for them.
#
#   tools/make_tile_pictures.sh [build folder]
#
# Run from the repository root with a built Plotsmith, after make_terrain_content (a new tile has a
# new uuid and so a new picture). Without a display it runs under xvfb-run.
set -eu
build=${1:-build}
plotsmith="$build/Plotsmith/Plotsmith"
tiles=data/Data/Terrain/Tiles/ClassicCreativeTiles
[ -x "$plotsmith" ] || { echo "no Plotsmith program at $plotsmith" >&2; exit 1; }
[ -d "$tiles" ] || { echo "run from the repository root: no $tiles" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The user folder's "Temp" is the data root $TEMP_DATA: the batch works on the copies there.
mkdir -p "$work/user/Temp/tiles"
cp "$tiles"/*.tile "$work/user/Temp/tiles/"

run() {
  RIGWORK_INSTALL_DIR="$(pwd)" RIGWORK_USER_DIR="$work/user" RIGWORK_LOG_DIR="$work/logs" \
    "$plotsmith" --process "$work/user/Temp/tiles"
}
if [ -n "${DISPLAY:-}" ] || [ "${SDL_VIDEODRIVER:-}" = offscreen ]; then
  run
else
  SDL_VIDEODRIVER=offscreen run
fi

# Pictures of tiles no longer shipped go; each shipped tile gets its own.
rm -f "$tiles"/*.png
count=0
for picture in "$work/user/Temp/tiles"/*.png; do
  [ -f "$picture" ] || continue
  cp "$picture" "$tiles/"
  count=$((count + 1))
done
echo "$count tile pictures in $tiles"
