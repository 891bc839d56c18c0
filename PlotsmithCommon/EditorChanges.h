#pragma once
// What the edited tile's parts report when they change: they write these fields directly and the
// editor core reads them once a frame (an undo image once the edit has settled, window refreshes
// from the masks). Main (editor) thread only.
#include <cstdint>

namespace plotsmith {

namespace EditChange {
inline constexpr uint32_t EntitiesCreatedOrRemoved = 0x1;
inline constexpr uint32_t TransformsMoved = 0x8;
inline constexpr uint32_t GroundSurface = 0x10;
inline constexpr uint32_t Clutter = 0x20;
inline constexpr uint32_t VoxelSettings = 0x200;
} // namespace EditChange

// Seconds on the monotonic clock (never the process's CPU time).
double monotonicSeconds();

struct EditorChanges {
  bool bUndoSnapshotRequested = false;
  double fChangeTime = 0.0; // monotonicSeconds() of the latest change
  bool bTileModified = false;
  bool bRefresh = false;
  uint32_t uChangeMask = 0;      // what changed since the windows last refreshed
  uint32_t uFrameChangeMask = 0; // what changed since the last frame

  // An edit: an undo image is wanted once the edits settle.
  void report(uint32_t uBits) {
    bUndoSnapshotRequested = true;
    fChangeTime = monotonicSeconds();
    bTileModified = true;
    uChangeMask |= uBits;
    uFrameChangeMask |= uBits;
  }

  // How long the edits must rest before an undo image is taken, so that a stroke or a drag of many
  // frames makes one undo state.
  static constexpr double kSettleSeconds = 0.15;
  // True (and the request taken) once an image was asked for, the latest change is more than
  // kSettleSeconds old at fNow and no stroke or drag is going on (the left button is up).
  bool takeSettledSnapshot(double fNow, bool bEditing) {
    if (!bUndoSnapshotRequested || bEditing || fNow - fChangeTime <= kSettleSeconds) return false;
    bUndoSnapshotRequested = false;
    return true;
  }
};

} // namespace plotsmith
