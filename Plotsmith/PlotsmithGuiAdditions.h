#pragma once
// The Plotsmith program's GUI additions: the common resource folders and the tile folders, so that
// the editor's windows can show the pictures of tiles.
#include "bootstrap/ToolContent.h"

class PlotsmithGuiAdditions : public TileGuiAdditions {};
