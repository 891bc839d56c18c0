#!/bin/sh
# Draws the pictures of the character garments with the content tool and packs them into the image
# set the customisation window shows (data/Data/Gui/CustomizationIconMap.png and .xml: resource and
# group "CustomizationIconMap", an index "<uuid>_male" / "<uuid>_female" per garment and body, and
# the "no garment" picture under the nil garment's stand-in uuid). Needs a built Kilnworks and a
# display (SDL's offscreen driver does).
#
#     tools/make_customization_icons.sh [build folder, default build]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The tool reads its camera, lights and poses one folder above where it starts.
cp "$ROOT/tools/gui_content/customization-icon-settings.json" "$WORK/customization-icon-settings.json"
mkdir -p "$WORK/run" "$WORK/user"
cd "$WORK/run"
export RIGWORK_INSTALL_DIR="$ROOT" RIGWORK_USER_DIR="$WORK/user" SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
"$BUILD/Kilnworks/Kilnworks" --hidden --customization -o "$WORK/out"
python3 "$ROOT/tools/gui_content/empty_garment_icon.py" \
  "$WORK/out/CustomizationIconsFinal/4fd6672e-27b6-42c6-8ba6-60837087a641_male.png"
"$BUILD/Kilnworks/Kilnworks" --hidden --create-atlas -i "$WORK/out/CustomizationIconsFinal" \
  -o "$ROOT/data/Data/Gui/CustomizationIconMap"
