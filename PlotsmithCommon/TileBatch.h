#pragma once
// The Plotsmith program's batch: every tile named in a list file is opened in the editor and saved
// again with the editor's own tile save (the tile in the current format and its picture beside
// it). One path a line (a file-system path or a data path, inside a data root); no trimming, no
// comments. A line that does not name a tile inside a data root, a tile that does not open and a
// tile whose save fails are each reported in one error line and left as they are on disk; the
// batch always goes on to the next line. Main thread, with the editor's services up.
#include <cstdint>
#include <string>

namespace plotsmith {

class Plotsmith;

struct TileBatchResult {
  bool bListOpened = false;
  int32_t iDone = 0;   // opened and saved
  int32_t iFailed = 0; // lines reported as failed (an empty last line is not counted)
};

// The longest line taken whole; a longer one is reported and skipped.
inline constexpr size_t kTileListLineLimit = 259;

// The list's own path may be a data path; it is resolved first. A folder stands for a list of its
// ".tile" files in name order.
TileBatchResult processTileList(Plotsmith& core, const std::string& sListPath);

} // namespace plotsmith
