#pragma once
// The local player's connect tool: the primary button pressed over a connection point (the
// controller of an interactable part, or a bearing) selects it (a part that can be neither parent
// nor child is never selected) and narrows the points to those of its creation it could link
// with; released over another of them, the two are linked (parent to child, whichever way the
// parts accept and have room for) or, when already linked, unlinked. A bearing a controller drives
// can be dragged to another free bearing (the drive moves there) or onto nothing (it is let go).
// The secondary button pressed and released over a driven bearing reverses its turning direction.
// The hovered point is the one nearest the look ray, within 0.125 units of it and ahead of its
// start within the ray's length; a controller wins a tie with a bearing. Nothing is linked here:
// every change is a connect request the host checks and applies.
//
// Each frame runs the tool's steps in order: the point lists are refreshed, the hovered point is
// picked along this frame's ray, then the buttons are handled against that pick (so a press
// selects what the player sees hovered in the same frame).
//
// Not yet: markers, lines, hints, tool events, animations and sounds. Driven by the local player
// on its logic update while the hotbar's connect slot is selected.
#include "core/math/Vec3.h"

#include <cstdint>
#include <vector>

class Client2ServerEvents;
class ControllerBase;
class Joint;

class ConnectTool {
public:
  // Connect request flags: the child is a controller; the child is a joint; connect; disconnect;
  // reverse the direction the parent turns the child joint.
  static constexpr uint8_t kChildController = 0x01, kChildJoint = 0x02, kConnect = 0x10, kDisconnect = 0x20,
                           kReverse = 0x40;
  static constexpr float kPickDistance2 = 0.015625f; // 0.125 units, squared

  // What the buttons did this frame: the create (primary) and attack (secondary) input handled.
  struct Handled {
    bool bCreate = false;
    bool bAttack = false;
    bool operator==(const Handled&) const = default;
  };

  // The buttons (0 idle, 1 pressed this frame, 2 held, 3 released this frame) and the look ray
  // (start, vector) in the player's world.
  Handled onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, const Vec3& rayStart,
                           const Vec3& rayVector, uint16_t uWorldId);
  // Put away: the selection and the point lists go.
  void deactivate();

  int32_t getSelectedController() const { return m_iSelectedController; }
  int32_t getSelectedJoint() const { return m_iSelectedJoint; }
  int32_t getHoveredController() const { return m_iHoveredController; }
  int32_t getHoveredJoint() const { return m_iHoveredJoint; }
  const std::vector<uint32_t>& getCandidateControllers() const { return m_working.vecCandidateControllers; }
  const std::vector<uint32_t>& getCandidateJoints() const { return m_working.vecCandidateJoints; }
  // The queues requests go to; g_rigworkClient2ServerEvents when unset.
  void setRequestQueues(Client2ServerEvents* pQueues) { m_pQueues = pQueues; }

  // Where a part's point is: its shape's place in its body's drawn frame.
  static bool controllerPoint(const ControllerBase& controller, Vec3& out);
  // Where a bearing's point is: an eighth of a unit behind the centre of its cell on body A, along
  // its axis, in body A's drawn frame; false without body A.
  static bool jointPoint(const Joint& joint, Vec3& out);

private:
  struct Frame {
    std::vector<uint32_t> vecAllControllers, vecAllJoints;
    Vec3 rayStart{0.0f}, rayEnd{0.0f};
    std::vector<uint32_t> vecCandidateJoints, vecCandidateControllers;
  };

  void refreshPoints();
  void pickHover(uint16_t uWorldId);
  void computeCandidates();
  bool bearingRule();
  void generalRelease();
  void toggleDirection();
  void connectToJoint(uint32_t uController, uint32_t uJoint);
  void pairRule(uint32_t uA, uint32_t uB);
  void link(const ControllerBase& parent, const ControllerBase& child);
  void queue(uint8_t uFlags, uint32_t uParent, uint32_t uChild);
  bool hasSelection() const { return m_iSelectedJoint > 0 || m_iSelectedController > 0; }

  Frame m_working;
  int32_t m_iPrimaryState = 0, m_iSecondaryState = 0;
  int32_t m_iSelectedJoint = -1, m_iSelectedController = -1;
  int32_t m_iHoveredJoint = -1, m_iHoveredController = -1;
  int32_t m_iPressedJoint = -1;
  Client2ServerEvents* m_pQueues = nullptr;
};
