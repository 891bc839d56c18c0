#pragma once
// The local player's connect tool: the primary button pressed over an interactable part selects it
// (a part that can be neither parent nor child is never selected) and narrows the points to the
// parts of its creation it could link with; released over another of them, the two are linked
// (parent to child, whichever way the parts accept and have room for) or, when already linked,
// unlinked. The hovered part is the one whose point is nearest the look ray, within 0.125 units of
// it and ahead of its start within the ray's length. Nothing is linked here: every change is a
// connect request the host checks and applies.
//
// So far the least of it: parts only (no bearings: neither their drive nor its direction), no
// markers, lines, hints, tool events, animations or sounds. Driven by the local player on its
// logic update while the hotbar's connect slot is selected.
#include "core/math/Vec3.h"

#include <cstdint>
#include <vector>

class Client2ServerEvents;
class ControllerBase;

class ConnectTool {
public:
  // Connect request flags: the child is a controller; connect; disconnect.
  static constexpr uint8_t kChildController = 0x01, kConnect = 0x10, kDisconnect = 0x20;
  static constexpr float kPickDistance2 = 0.015625f; // 0.125 units, squared

  // The buttons (0 idle, 1 pressed this frame, 2 held, 3 released this frame) and the look ray
  // (start, vector) in the player's world.
  void onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, const Vec3& rayStart,
                        const Vec3& rayVector, uint16_t uWorldId);
  // Put away: the selection goes.
  void deactivate();

  int32_t getSelectedController() const { return m_iSelectedController; }
  int32_t getHoveredController() const { return m_iHoveredController; }
  const std::vector<uint32_t>& getCandidateControllers() const { return m_vecCandidates; }
  // The queues requests go to; g_rigworkClient2ServerEvents when unset.
  void setRequestQueues(Client2ServerEvents* pQueues) { m_pQueues = pQueues; }

  // Where a part's point is drawn: its shape's place in its body's drawn frame.
  static bool controllerPoint(const ControllerBase& controller, Vec3& out);

private:
  void pickHover(const Vec3& rayStart, const Vec3& rayVector, uint16_t uWorldId);
  void computeCandidates();
  void pairRule(uint32_t uA, uint32_t uB);
  void link(const ControllerBase& parent, const ControllerBase& child);
  void queue(uint8_t uFlags, uint32_t uParent, uint32_t uChild);

  int32_t m_iSelectedController = -1;
  int32_t m_iHoveredController = -1;
  std::vector<uint32_t> m_vecAll;
  std::vector<uint32_t> m_vecCandidates;
  Client2ServerEvents* m_pQueues = nullptr;
};
