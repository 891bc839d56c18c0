#pragma once
// The local player's removal logic on the client: holding the remove input on a part, joint, lift,
// unit character or harvestable for its removal time queues its removal; a press on a block of a
// body starts a box drag over the body's block grid whose cells are asked for removal on release.
// The host decides what goes. Owned by the local player; update runs in the logic task and writes
// the request queues.
//
// Removal times: a part's and a joint's come from their shape definition's destroy time (0.35 s
// without one), a harvestable's from its definition's "removalTime"; lifts and characters take the
// time of the nil uuid. While a box is dragged, updateVisualization shows it as the build
// visualisation's removal box and moves the "Destruction - Resize" sound to its centre, triggering
// it whenever the box's volume changes.
#include "Boltvale/player/GridFunctions.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "physics/PhysicsTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

class AudioEvent;

class Destruction {
public:
  enum Event : uint8_t {
    LongHoldStarted = 3,
    LongHoldAbandoned = 4,
    LongHoldCompleted = 5,
    ShortHoldCompleted = 6
  };
  enum Phase : int32_t { NoInput = 0, Pressed = 1, Held = 2, Released = 3 };
  static constexpr float kDefaultRemovalTime = 0.35f;
  static constexpr float kIdleRequiredTime = 0.1f;
  static constexpr int32_t kBoxReach = 15;
  // The builder character reaches further with the box.
  static constexpr int32_t kBuilderBoxReach = 63;

  Destruction();
  ~Destruction();
  Destruction(const Destruction&) = delete;
  Destruction& operator=(const Destruction&) = delete;

  // True when the removal logic consumed the input.
  bool update(int32_t iPhase, const RaycastResult& hit, float fDt);
  // Stores the dragged body's frame as drawn (origin and rotation); identity once the body is gone.
  void refreshBodyTransform();
  // Main thread, every frame before rendering: the removal box of the build visualisation and the
  // removal sound follow the drag.
  void updateVisualization();

  // Whether two targets of one hit kind are the same object.
  static bool isSameTarget(PhysicsProxyType eType, uint32_t uIdA, uint32_t uChildA, uint32_t uIdB,
                           uint32_t uChildB);

  std::function<void(uint8_t)> m_eventCallback;
  // The removal time of a shape uuid; the default asks the shape database (0.35 s for a uuid it
  // does not know).
  std::function<float(const Uuid&)> m_removalTime;
  // The local player's character is the builder (isBuilderCharacter): the box reaches farther.
  bool m_bBuilderCharacter = false;

  const BlockCellHit& getDrag() const { return m_drag; }
  bool isHolding() const { return m_eHeldType != PhysicsProxyType::None; }
  float getHeldTime() const { return m_fHeldTime; }
  float getRequiredTime() const { return m_fRequiredTime; }
  // The held time over the removal time of the current hold (0 when idle), for the HUD.
  float getProgress() const { return m_fProgress; }
  const std::shared_ptr<AudioEvent>& getRemovalSound() const { return m_pRemovalSound; }

private:
  void send(uint8_t uEvent) {
    if (m_eventCallback) m_eventCallback(uEvent);
  }
  void resetHold();
  void endDrag();
  float removalTimeOf(const Uuid& uuid) const;
  float getRemovalTime() const;
  // Whether the hit is a unit's character that can be taken (its definition names a carried
  // item), and a harvestable that can be removed with its removal time.
  static bool isTakeableCharacter(const RaycastResult& hit);
  static bool harvestableRemovalTime(uint32_t uHarvestableId, float& fTime);
  // 1 consumed, 0 not a drag, -1 the drag ended.
  int32_t boxDrag(int32_t iPhase, const RaycastResult& hit);
  bool hold(const RaycastResult& hit, float fDt);

  BlockCellHit m_drag;
  Mat4 m_bodyTransform = Mat4::identity;
  PhysicsProxyType m_eHeldType = PhysicsProxyType::None;
  uint32_t m_uHeldId = 0;
  uint32_t m_uHeldChild = 0;
  float m_fHeldTime = 0.0f;
  float m_fRequiredTime = kIdleRequiredTime;
  float m_fProgress = 0.0f;
  std::shared_ptr<AudioEvent> m_pRemovalSound;
  int32_t m_iLastVolume = 1;
};
