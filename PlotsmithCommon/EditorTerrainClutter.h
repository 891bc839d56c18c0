#pragma once
// The ground clutter (grass and other ground cover) of the tile open in the editor: one byte per
// half-metre sample, 128 x 128 per cell, naming a clutter kind by its index in the process's list
// of kinds or 255 for none. The clutter tool paints it; the tile writer and loader move it to and
// from each cell's clutter section, where the kinds a cell uses are stored by uuid so that a
// program with another list of kinds maps them to its own indices. A drawn clutter hands its cells
// to a clutter renderer of its own (the game's, with 64 m cells at four levels), which grows the
// painted kinds on the edited ground in the view.
//
// Main (editor) thread, except writeCell and sampleAt, which the tile writer's cell tasks call
// while nothing paints.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "PlotsmithCommon/Brush.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

class Terrain3ClutterManager;

namespace plotsmith {

class EditorTerrainSurface;
struct EditorChanges;

// A generator of 0-32767, the range the clutter draw's odds are made for.
class Random15 {
public:
  explicit Random15(uint32_t uSeed = 1) : m_uState(uSeed) {}
  int next() {
    m_uState = m_uState * 214013u + 2531011u;
    return int((m_uState >> 16) & 0x7FFFu);
  }

private:
  uint32_t m_uState;
};

class EditorTerrainClutter {
public:
  static constexpr uint8_t kNone = 255;
  static constexpr int kSide = 128;
  static constexpr int kSamples = kSide * kSide;

  struct IntPos {
    int32_t x = 0, y = 0;
    bool operator<(const IntPos& o) const { return y != o.y ? y < o.y : x < o.x; }
  };
  struct Sample {
    uint8_t uKind = kNone;
    float fHeight = 0.0f;
    Vec3 vNormal{0.0f, 0.0f, 1.0f};
    uint32_t uColor = 0;
  };

  static constexpr int kLevels = 4;
  static constexpr int kCellSize = 64;

  // The kinds by their index in the process's list (the index is the position); nothing is drawn.
  EditorTerrainClutter(const EditorTerrainSurface& surface, std::vector<Uuid> vecKinds,
                       EditorChanges* pChanges);
  // Drawn: the renderer loads the process's clutter kinds, whose numbering the clutter takes.
  EditorTerrainClutter(const EditorTerrainSurface& surface, EditorChanges* pChanges);
  ~EditorTerrainClutter();
  EditorTerrainClutter(const EditorTerrainClutter&) = delete;
  EditorTerrainClutter& operator=(const EditorTerrainClutter&) = delete;

  // Width and depth in metres (multiples of 64): every cell gets an empty block.
  void resize(int iWidth, int iDepth);
  void clear();
  // The cells to draw again: those painted since the last call, then at most 64 from the refresh
  // cursor on (a load restarts it). A drawn clutter grows each of them again, all four levels.
  std::vector<IntPos> update();

  // Null (and reported) for a cell that resize did not make.
  const uint8_t* findCell(const IntPos& pos) const;
  void writeCell(std::vector<uint8_t>& out, int iCellX, int iCellY) const;
  // False when the section is shorter than its table and samples say (the block is left as it was).
  bool readCell(const uint8_t* pBytes, size_t uSize, int iCellX, int iCellY, uint32_t uVersion);
  Sample sampleAt(const IntPos& cell, float fX, float fY) const;
  // Paints candidates into the stroke (or erases them) with the odds of the brush's weight.
  void paint(const std::vector<uint8_t>& vecCandidates, const BrushStroke& stroke, bool bErase);
  void refreshArea(int iFirstX, int iLastX, int iFirstY, int iLastY);

  uint64_t getChangeCount() const { return m_uChangeCount; }
  int getCellsX() const { return m_iCellsX; }
  int getCellsY() const { return m_iCellsY; }
  uint8_t getSample(int iGlobalX, int iGlobalY) const;
  const std::vector<Uuid>& getKinds() const { return m_vecKinds; }
  // Null for a clutter that is not drawn.
  const Terrain3ClutterManager* getRenderer() const { return m_pRenderer.get(); }
  // Cells (each of its four levels) grown since the clutter was made.
  uint64_t getGrownCells() const { return m_uGrownCells; }
  Random15 m_random;

private:
  using Block = std::array<uint8_t, kSamples>;
  Block& findOrMake(const IntPos& pos);
  void growCell(const IntPos& pos);
  void dropDrawnCells();

  const EditorTerrainSurface* m_pSurface;
  EditorChanges* m_pChanges;
  std::vector<Uuid> m_vecKinds;
  std::unordered_map<Uuid, uint8_t, UuidHash> m_mapUuidToIndex;
  std::map<IntPos, std::unique_ptr<Block>> m_tileDataMap;
  int m_iCellsX = 0, m_iCellsY = 0;
  int m_iRefreshCursor = 0;
  std::vector<IntPos> m_vecPendingRefresh;
  uint64_t m_uChangeCount = 0;
  std::shared_ptr<Terrain3ClutterManager> m_pRenderer;
  uint64_t m_uGrownCells = 0;
};

} // namespace plotsmith
