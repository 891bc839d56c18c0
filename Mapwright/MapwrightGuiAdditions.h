#pragma once
// The Mapwright program's GUI additions: the common resource folders and the tile folders, so that
// the editor's windows can show the pictures of tiles.
#include "bootstrap/ToolContent.h"

class MapwrightGuiAdditions : public TileGuiAdditions {};
