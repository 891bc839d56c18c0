#pragma once
// The local player's paint tool: the primary button paints the aimed part, joint or character with
// the tool's colour; on a block the press starts a box of cells across the face that was hit, the
// drag moves its far corner (16 cells per axis at most, 64 for the builder character) and the release
// paints the box. The secondary button does the same with colour 0, which erases (the host gives each
// object its default colour back). Pressing both cancels both. Nothing is painted here: every paint
// is a request the host checks and applies.
//
// So far the least of it: no colour picker (the colour is set through setColor), no tool events,
// animations, sounds or paint effect, no hover or selection boxes drawn; the paint ammunition of a
// limited inventory is not tested here (the host spends and refuses). Driven by the local player on
// its logic update while the hotbar's paint slot is selected.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>

class Client2ServerEvents;
struct RaycastResult;

class PaintTool {
public:
  static constexpr uint32_t kDefaultColor = 0xFFEEEEEEu;
  // Cells a box reaches from its first cell per axis.
  static constexpr int32_t kBoxReach = 15, kBuilderBoxReach = 63;

  struct BlockSelection {
    int32_t iBodyId = -1; // below 1: none
    Vec3 startPoint{0.0f};
    Vec3i axis{0, 0, 0};
    Vec3i startCell{0, 0, 0};
    Vec3i endCell{0, 0, 0};
    bool isActive() const { return iBodyId >= 1; }
  };

  // The buttons (0 idle, 1 pressed this frame, 2 held, 3 released this frame) and the frame's aim.
  // The primary paints, the secondary erases.
  void onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, const RaycastResult& lookTarget);
  // Put away: the boxes go.
  void deactivate();

  uint32_t getColor() const { return m_uColor; }
  void setColor(uint32_t uColor) { m_uColor = uColor; }
  const BlockSelection& getPaintSelection() const { return m_paint; }
  const BlockSelection& getEraseSelection() const { return m_erase; }
  void setBuilderCharacter(bool bBuilder) { m_bBuilder = bBuilder; }
  // The queues requests go to; g_rigworkClient2ServerEvents when unset.
  void setRequestQueues(Client2ServerEvents* pQueues) { m_pQueues = pQueues; }

  // The cell of the block a hit with this body-local point and normal is on: floor(4 p - n / 2).
  static Vec3i hitCell(const Vec3& point, const Vec3& normal);
  // The face axis of a normal: its largest component's sign on that axis (x before y before z on
  // equal magnitudes); +x for a zero normal.
  static Vec3i faceAxis(const Vec3& normal);

private:
  // One button's step on its selection with its colour; true when it took the input.
  bool handleButton(int32_t iState, BlockSelection& selection, uint32_t uColor, const RaycastResult& target);
  bool paintSingle(uint32_t uColor, const RaycastResult& target);
  bool paintArea(const BlockSelection& selection, uint32_t uColor);
  static bool startSelection(BlockSelection& selection, const RaycastResult& target);
  // The far corner of the box where the aim meets the plane of the first face; false when it does
  // not meet it in front.
  bool drag(BlockSelection& selection, const RaycastResult& target) const;
  Client2ServerEvents* queues() const;

  uint32_t m_uColor = kDefaultColor;
  int32_t m_iPaintState = 0;
  int32_t m_iEraseState = 0;
  BlockSelection m_paint;
  BlockSelection m_erase;
  bool m_bBuilder = false;
  Client2ServerEvents* m_pQueues = nullptr;
};
