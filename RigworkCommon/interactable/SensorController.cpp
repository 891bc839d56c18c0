// The sensor: the host's sweep along the part's view each logic tick, the vision volume that
// projectiles cross, the output in button or switch mode, its sound, records, settings and
// blueprint keys; and the survival sensor's upgrade levels.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/VisionPhysicsProxy.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "interactable/PartGui.h"
#include "interactable/PartJson.h"
#include "interactable/PartWindow.h"
#include "physics/PhysicsBase.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <bit>
#include <cstdio>
#include <stdexcept>

namespace {

// Null when there is no world manager, the world is gone or it has no physics, so callers test the
// result. The pointer is borrowed: the shared pointer to the world ends with this call, so use it
// at once and do not store it.
PhysicsBase* physicsOfWorld(uint16_t uWorldId) {
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

// The closest hit that is not the sensor's own block; notes the child index of a hit body.
struct SensorIgnoreShapeConvexResultCallback : btCollisionWorld::ClosestConvexResultCallback {
  SensorIgnoreShapeConvexResultCallback(const btVector3& from, const btVector3& to,
                                        const btCollisionObject* pOwnObject, int32_t iOwnIndex)
      : ClosestConvexResultCallback(from, to), m_pOwnObject(pOwnObject), m_iOwnIndex(iOwnIndex) {
    // Bullet tests a pair both ways: the object's group against the mask set here, and this group
    // against the object's mask. Both fields are therefore set, and kSweepMask picks what the
    // sensor can see.
    m_collisionFilterGroup = CollisionFilter::All;
    m_collisionFilterMask = SensorController::kSweepMask;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override {
    const int32_t iIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    // Only the sensor's own child of the compound is passed over, so other blocks of the same body
    // still count. Returning 1.0 without calling the base leaves the closest fraction as it was,
    // and the sweep goes on to what lies beyond.
    if (result.m_hitCollisionObject == m_pOwnObject && iIndex == m_iOwnIndex) return 1.0f;
    const PhysicsProxy* pProxy = PhysicsProxy::fromObject(result.m_hitCollisionObject);
    // Bullet reports only hits nearer than the closest so far, so the index written last belongs
    // to the hit the base class keeps. For anything but a body it is reset to -1, which also wipes
    // the index of a farther body found earlier.
    m_iHitIndex = pProxy && pProxy->getType() == PhysicsProxyType::Body ? iIndex : -1;
    return ClosestConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
  }
  const btCollisionObject* m_pOwnObject;
  int32_t m_iOwnIndex;
  int32_t m_iHitIndex = -1;
};

// The part's frame moved along its view to the middle of the vision volume.
btTransform visionFrame(const btTransform& bodyFrame, const ChildShape& shape, uint8_t uRange) {
  btTransform frame = bodyFrame * partLocalTransform(shape);
  const btVector3 z = frame.getBasis().getColumn(2);
  // The centre moves half a cell (0.125) for each step of range, as the middle of a volume that
  // grows by a whole cell does. Range 1 gives 0.25 ahead of the part's origin, range 10 gives 0.25
  // + 9 * 0.125 = 1.375.
  frame.setOrigin(frame.getOrigin() + (0.25f + (float(uRange) - 1.0f) * 0.125f) * z);
  return frame;
}

// Each sensor level's part, in order, with its cost of going up and its range limit.
struct LevelRow {
  const char* szPart;
  uint32_t uCost;
  uint32_t uRangeLimit;
};
// Row order is the upgrade chain: upgradeLevels() links each row to the one after it and numbers
// the levels from 1. The last row has nothing to go up to, hence its cost of 0. The row count is
// repeated as 5 and 4 in that loop and as index 4 in setupUpgradable.
constexpr LevelRow kSensorLevels[5] = {{"1d4793af-cb66-4628-804a-9d7404712643", 1, 4},
                                       {"cf46678b-c947-4267-ba85-f66930f5faa4", 1, 8},
                                       {"90fc3603-3544-4254-97ef-ea6723510961", 1, 12},
                                       {"de018bc6-1db5-492c-bfec-045e63f9d64b", 3, 16},
                                       {"20dcd41c-0a11-4668-9b00-97f278ce21af", 0, 20}};

} // namespace

// ---- sensor ----

SensorController::SensorController(uint32_t uId, int32_t iType) : ActiveBitController(uId, iType) {
  m_uMaxParentCount = 0;
}

SensorController::~SensorController() {
  // The destructor does not know the world, so it can only report. detachForRemoval must have run
  // before, because the physics was handed a raw pointer to this proxy.
  if (m_pVisionProxy) RW_ASSERT_TEXT("m_pVisionProxy == nullptr");
}

bool SensorController::loadDefinition(const Json::Value& definition) {
  // A definition that is not an object reads as one with no keys. A key of the wrong type falls
  // back to the default name too, so loading does not fail here.
  const Json::Value& on = definition.isObject() ? definition["onEffect"] : Json::Value::nullSingleton();
  const Json::Value& off = definition.isObject() ? definition["offEffect"] : Json::Value::nullSingleton();
  m_strOnEffect = on.isString() ? on.asString() : "Sensor on";
  m_strOffEffect = off.isString() ? off.asString() : "Sensor off";
  return true;
}

bool SensorController::createVisionProxy() {
  // updateTick calls this on each tick, so an existing volume must end the call at once.
  if (m_pVisionProxy) return true;
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return false;
  }
  std::shared_ptr<RigidBody> pBody = m_pHostShape->getBody();
  if (!pBody) {
    RW_ASSERT_TEXT("m_hostChildShape->getParentBody()");
    return false;
  }
  PhysicsBase* pPhysics = physicsOfWorld(pBody->getWorldId());
  std::shared_ptr<BodyPhysicsProxy> pBodyProxy =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
  if (!pPhysics) {
    RW_ASSERT_TEXT("pPhysics");
    return false;
  }
  if (!pBodyProxy) return false; // placed once the body has its physics
  // Null when it cannot be allocated (logged by the allocator): the sensor stays blind until a
  // later tick makes one.
  std::shared_ptr<VisionPhysicsProxy> pProxy =
      RW_NEW_SHARED(VisionPhysicsProxy, pBody->getWorldId(), getId(), m_uRange);
  if (!pProxy) return false;
  // The volume is placed before it is added, so that it enters the collision world at the part and
  // not at the world's origin.
  pProxy->m_pTickRaycastCollisionObject->setWorldTransform(
      visionFrame(pBodyProxy->getWorldMatrix(), *m_pHostShape, m_uRange));
  // The member is set only after the physics has accepted the volume. On failure the local pointer
  // frees it, and the next updateTick tries again from the start.
  if (!pPhysics->addProxyToWorlds(pProxy.get())) return false;
  m_pVisionProxy = std::move(pProxy);
  return true;
}

void SensorController::updateTick(uint32_t) {
  if (getRevision() < 0) return;
  if (!createVisionProxy() || !m_pHostShape) return;
  // The range can change through a settings record, a state record or a blueprint, none of which
  // touches the volume; this line carries the new value over. The frame below depends on the range
  // as well.
  m_pVisionProxy->setRange(m_uRange);
  std::shared_ptr<RigidBody> pBody = m_pHostShape->getBody();
  std::shared_ptr<BodyPhysicsProxy> pBodyProxy =
      pBody && g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                        : nullptr;
  PhysicsBase* pPhysics = pBody ? physicsOfWorld(pBody->getWorldId()) : nullptr;
  if (!pBodyProxy || !pPhysics) return;
  btCollisionObject* pObject = m_pVisionProxy->m_pTickRaycastCollisionObject;
  pObject->setWorldTransform(visionFrame(pBodyProxy->computeBodyWorldMatrix(), *m_pHostShape, m_uRange));
  // Bullet does not move an object's broadphase box when its transform is set, so without this
  // step crossings would be looked for at the old place. An object without a broadphase handle is
  // not in the collision world and has no box to update.
  if (pObject->getBroadphaseHandle()) pPhysics->getTickRaycastWorld()->updateSingleAabb(pObject);
}

void SensorController::tick() {
  // Clients do not sweep; they learn the output from readActiveBit and readClassState.
  if (!SharedCore::isServer()) return;
  std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  std::shared_ptr<BodyPhysicsProxy> pBodyProxy =
      pBody && g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                        : nullptr;
  if (!pBodyProxy || !m_pHostShape) {
    RW_ASSERT_TEXT("parentBody && m_hostChildShape");
    return;
  }
  PhysicsBase* pPhysics = physicsOfWorld(pBody->getWorldId());
  if (!pPhysics || !pPhysics->getTickRaycastWorld()) return;

  const btTransform part = pBodyProxy->getWorldMatrix() * partLocalTransform(*m_pHostShape);
  const btVector3 z = part.getBasis().getColumn(2);
  // The sphere's centre starts one radius ahead of the part's origin, so its back just touches
  // that origin.
  const btVector3 from = part.getOrigin() + kSweepRadius * z;
  // A cell is 0.25 long. At range 10 the centre travels 2.5 + 0.067 = 2.567, and the sphere's
  // front ends 2.575 from the part's origin; at range 1 it ends at 0.325.
  const btVector3 to = from + (float(m_uRange) * 0.25f + kSweepExtra) * z;
  btTransform fromFrame(part.getBasis(), from);
  btTransform toFrame(btMatrix3x3::getIdentity(), to);
  btSphereShape sphere(kSweepRadius);
  SensorIgnoreShapeConvexResultCallback callback(from, to, pBodyProxy->m_pTickRaycastCollisionObject,
                                                 m_pHostShape->getChildIndex());
  pPhysics->getTickRaycastWorld()->convexSweepTest(&sphere, fromFrame, toFrame, callback, 0.0f);
  // The fraction starts at 1 and drops below it on a hit. Written as a negated comparison, the
  // test also takes a NaN fraction as no hit.
  if (!(callback.m_closestHitFraction < 1.0f) || !callback.m_hitCollisionObject) return;
  if (!m_bColorMode) {
    m_bSweepDetected = true;
    return;
  }
  const PhysicsProxy* pHit = PhysicsProxy::fromObject(callback.m_hitCollisionObject);
  // Colour mode needs a block to take the colour from, so hits on anything other than a body's
  // child shape do not count.
  if (callback.m_iHitIndex == -1 || !pHit || pHit->getType() != PhysicsProxyType::Body) return;
  const std::vector<std::shared_ptr<ChildShape>>& vecShapes =
      g_rigworkCreationManager->getBodyChildShapes(pHit->m_iObjectId);
  // The index comes from the collision shape and the list from the creation manager, so it is
  // checked against the list before use, and an empty slot counts as no detection.
  if (size_t(callback.m_iHitIndex) >= vecShapes.size() || !vecShapes[size_t(callback.m_iHitIndex)]) return;
  // Only the nearest hit is compared, so a block of another colour hides a matching one behind it.
  // All 32 bits must agree, alpha included, which is why applySettings and readClassState force
  // the sensor's alpha to FF.
  if (vecShapes[size_t(callback.m_iHitIndex)]->getColor() == m_uColor) m_bSweepDetected = true;
}

// Must run after tick and after the projectile crossings of the same step, since it uses up both
// detection flags. In switch mode only the step from nothing to something flips the output:
// starting off, detections 0, 1, 1, 0, 1 give off, on, on, on, off.
void SensorController::postTick() {
  if (!SharedCore::isServer()) return;
  const bool bDetected = m_bSweepDetected || m_bProjectileDetected;
  const bool bOld = isActive();
  bool bNew = bOld;
  if (m_bButtonMode)
    bNew = bDetected;
  else if (bDetected && !m_bPrevDetected)
    bNew = !bOld;
  assignActive(bNew);
  if (bNew != bOld) {
    m_bActiveBitChanged = true;
    m_bVisualsChanged = true;
    if (m_bAudioEnabled) m_bSoundPending = true;
  }
  m_bSweepDetected = m_bProjectileDetected = false;
  // Kept up in button mode too, so that a change to switch mode while something is in view does
  // not count as a new detection.
  m_bPrevDetected = bDetected;
}

void SensorController::onPlacedOnLift() {
  if (!SharedCore::isServer() || m_bButtonMode) return;
  // The old state decides whether there is a change to send, so it must be read before the output
  // is cleared. m_bPrevDetected stays as it is: something already in view does not turn the sensor
  // on again until it has left and come back.
  if (isActive()) m_bActiveBitChanged = m_bVisualsChanged = true;
  assignActive(false);
  m_bSweepDetected = m_bProjectileDetected = false;
}

void SensorController::playOutputEffect() const {
  std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  if (!pBody || !g_rigworkEffectManager) return;
  // The effect is chosen from the output at the moment of the call, so callers assign the new
  // state first.
  g_rigworkEffectManager->playHostedEffect(isActive() ? m_strOnEffect : m_strOffEffect, pBody->getWorldId(),
                                           EffectHost::Interactable, int32_t(getId()));
}

void SensorController::frameUpdate(uint32_t) {
  if (!SharedCore::isServer() || !m_bSoundPending) return;
  // The flag says only that the output changed, not which way. If several ticks pass between two
  // frames, one effect is played, for the state then in force.
  playOutputEffect();
  m_bSoundPending = false;
}

void SensorController::detachForRemoval(uint16_t uWorldId) {
  if (m_pVisionProxy) {
    // The physics holds a raw pointer to the volume, so it is taken out of the worlds before the
    // last owner lets go. The world id comes from the caller and not from the host shape's body.
    if (PhysicsBase* pPhysics = physicsOfWorld(uWorldId))
      pPhysics->removeProxyFromWorlds(m_pVisionProxy.get());
    else
      RW_ASSERT_TEXT("pPhysics");
    m_pVisionProxy.reset();
  }
  ActiveBitController::detachForRemoval(uWorldId);
}

bool SensorController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  const uint32_t uId = getId();
  PartGui* pGui = nullptr;
  // The game's window counts range positions from 1; the recording window of the tools from 0.
  uint32_t uFirstPosition = 0;
  if (PartWindow::isAvailable()) {
    GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openSensorGui, uId);
    if (pWindow == nullptr) return false;
    using S = SensorController;
    // Each button names the state it wants, while the toggles set the opposite of the setting in
    // force. Toggling only when the two differ makes a button for the state already in force do
    // nothing, and a second press before the setting is applied asks for the same value again.
    const auto toward = [uId](bool S::*pShown, void (S::*pToggle)(), bool bWanted) {
      return PartWindow::bind<S>(uId, [=](S& sensor) {
        if (sensor.*pShown != bWanted) (sensor.*pToggle)();
      });
    };
    pWindow->setButtonCallback("ModeIncrease", toward(&S::m_bButtonMode, &S::onButtonModeToggle, true));
    pWindow->setButtonCallback("ModeDecrease", toward(&S::m_bButtonMode, &S::onButtonModeToggle, false));
    pWindow->setButtonCallback("SoundIncrease", toward(&S::m_bAudioEnabled, &S::onAudioToggle, true));
    pWindow->setButtonCallback("SoundDecrease", toward(&S::m_bAudioEnabled, &S::onAudioToggle, false));
    pWindow->setButtonCallback("ColorIncrease", toward(&S::m_bColorMode, &S::onColorModeToggle, true));
    pWindow->setButtonCallback("ColorDecrease", toward(&S::m_bColorMode, &S::onColorModeToggle, false));
    pWindow->setButtonCallback("Upgrade",
                               PartWindow::bind<S>(uId, [](S& sensor) { sensor.onWindowUpgrade(); }));
    pWindow->setSliderCallback("Range", PartWindow::bind<S>(uId, [](S& sensor, int32_t iStep) {
                                 // A negative step is raised to 0 before the cast; otherwise -1
                                 // would become a huge position, which onRangeSlider would cut to
                                 // the longest range.
                                 sensor.onRangeSlider(uint32_t(std::max(iStep, 0)));
                               }));
    pWindow->setGridButtonCallback(
        "ColorGrid", "", PartWindow::bind<S>(uId, [](S& sensor, int32_t, const Json::Value& colour) {
          if (colour.isUInt()) sensor.onColorGridItem(colour.asUInt());
        }));
    pGui = m_partWindow.setter();
    uFirstPosition = 1;
  } else {
    if (!g_rigworkPartGui || !g_rigworkPartGui->openWindow("InteractableSensorGui", uId)) return false;
    pGui = g_rigworkPartGui;
  }
  PartGui& gui = *pGui;
  // Noted before the widgets are filled, so updateVisuals sends them again only after a later
  // change.
  m_shownWindow = {m_bButtonMode, m_bAudioEnabled, m_bColorMode, m_uColor};
  gui.setWidget(uId, "Mode", "state", m_bButtonMode);
  gui.setWidget(uId, "Sound", "state", m_bAudioEnabled);
  gui.setWidget(uId, "Color", "state", m_bColorMode);
  gui.setWidget(uId, "Icon", "icon", m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  // The upgrade widgets start hidden and empty and the range limit at 20, as for a plain sensor.
  // The survival sensor writes its own values over these afterwards, in updateUpgradeGui.
  gui.setWidget(uId, "UpgradeIcon", "visible", false);
  gui.setWidget(uId, "Upgrade", "visible", false);
  gui.setWidget(uId, "UpgradeInfo", "data", Json::Value());
  gui.setWidget(uId, "SubTitle", "text", "");
  gui.setWidget(uId, "Range", "range", 20u);
  gui.setWidget(uId, "Range", "rangeLimit", 20u);
  // Range 10 is position 9 in a window that counts from 0 and 10 in one that counts from 1. Range
  // 0 is shown as the first position, since subtracting 1 would wrap.
  gui.setWidget(uId, "Range", "position", (m_uRange == 0 ? 0u : uint32_t(m_uRange) - 1) + uFirstPosition);
  gui.setWidget(uId, "ColorGrid", "data", m_uColor);
  gui.setWidget(uId, "ColorGrid", "visible", true);
  return true;
}

void SensorController::updateVisuals(float) {
  PartGui* pGui = m_partWindow.isOpen() ? m_partWindow.setter() : nullptr;
  const ShownWindow now{m_bButtonMode, m_bAudioEnabled, m_bColorMode, m_uColor};
  // Runs often, so widgets are written only when a shown setting differs from what the window was
  // last told. The range slider is not among the settings followed here.
  if (pGui == nullptr || now == m_shownWindow) return;
  m_shownWindow = now;
  pGui->setWidget(getId(), "Mode", "state", m_bButtonMode);
  pGui->setWidget(getId(), "Sound", "state", m_bAudioEnabled);
  pGui->setWidget(getId(), "Color", "state", m_bColorMode);
  pGui->setWidget(getId(), "ColorGrid", "data", m_uColor);
}

void SensorController::onRangeSlider(uint32_t uPosition) {
  const uint32_t uCurrent = m_uRange == 0 ? 0 : uint32_t(m_uRange) - 1;
  if (uPosition == uCurrent) return;
  // The slider cannot pass its limit; a position from elsewhere is held to it.
  const uint32_t uLimit = std::max<uint32_t>(getRangeLimit(), 1);
  // The position is cut to the limit before it is narrowed to a byte. Position 9 with limit 20
  // gives range 10; position 25 with limit 8 gives min(25, 7) + 1 = 8. The limit is taken as at
  // least 1 so that limit - 1 cannot wrap.
  m_uPendingRange = uint8_t(std::min(uPosition, uLimit - 1) + 1);
  m_bRangePending = true;
}

void SensorController::readActiveBit(BitStream& stream) {
  // An empty stream leaves the output and the visuals untouched.
  if (stream.GetNumberOfUnreadBits() == 0) return;
  bool bActive = isActive();
  stream.ReadBit(bActive);
  assignActive(bActive);
  m_bVisualsChanged = true;
}

void SensorController::writeClassState(BitStream& stream, bool, bool) const {
  // The range takes the top byte and the colour the lower 24 bits: range 10 with colour FFEEEEEE
  // is written as 0AEEEEEE. The alpha is lost here and put back as FF by readClassState. Both
  // flags are ignored, so the layout is the same for every use.
  stream.Write(uint32_t(uint32_t(m_uRange) << 24 | (m_uColor & 0x00FFFFFFu)));
  stream.WriteBool(m_bButtonMode);
  stream.WriteBool(m_bAudioEnabled);
  stream.WriteBool(m_bColorMode);
  stream.WriteBool(isActive());
}

void SensorController::readClassState(BitStream& stream, bool) {
  uint32_t uPacked = 0;
  if (!stream.Read(uPacked)) return;
  m_uRange = uint8_t(uPacked >> 24);
  m_uColor = uPacked | 0xFF000000u;
  const bool bWasActive = isActive();
  bool bActive = bWasActive;
  // The order must match writeClassState. A record that ends early leaves the remaining settings
  // and the output at their present values.
  for (bool* pBit : {&m_bButtonMode, &m_bAudioEnabled, &m_bColorMode, &bActive})
    if (stream.GetNumberOfUnreadBits() > 0) stream.ReadBit(*pBit);
  assignActive(bActive);
  // The host plays its sound from frameUpdate; a client never gets the pending flag, because
  // postTick returns early there, and so plays from the record. This must follow assignActive, as
  // the output picks the effect.
  if (!SharedCore::isServer() && m_bAudioEnabled) playOutputEffect();
  if (isActive() != bWasActive) m_bVisualsChanged = true;
}

void SensorController::writeSettings(BitStream& stream) const {
  // The order of these bits and of the values below is the wire format shared with
  // readSettingsRecord. With only range 5 pending, the record is the bits 1 0 0 0 0 and then one
  // byte.
  for (bool bFlag :
       {m_bRangePending, m_bAudioPending, m_bButtonModePending, m_bColorModePending, m_bColorPending})
    stream.WriteBool(bFlag);
  if (m_bRangePending) stream.Write(m_uPendingRange);
  if (m_bAudioPending) stream.WriteBool(m_bPendingAudio);
  if (m_bButtonModePending) stream.WriteBool(m_bPendingButtonMode);
  if (m_bColorModePending) stream.WriteBool(m_bPendingColorMode);
  if (m_bColorPending) stream.Write(m_uPendingColor);
}

// Fills only the caller's record and stops at the first value that is cut off, so a truncated
// message cannot leave the sensor half changed.
bool SensorController::readSettingsRecord(BitStream& stream, SettingsRecord& out) {
  if (!stream.ReadBit(out.bRange) || !stream.ReadBit(out.bAudio) || !stream.ReadBit(out.bButtonMode) ||
      !stream.ReadBit(out.bColorMode) || !stream.ReadBit(out.bColor))
    return false;
  if (out.bRange && !stream.Read(out.uRange)) return false;
  if (out.bAudio && !stream.ReadBit(out.bAudioEnabled)) return false;
  if (out.bButtonMode && !stream.ReadBit(out.bButtonModeOn)) return false;
  if (out.bColorMode && !stream.ReadBit(out.bColorModeOn)) return false;
  if (out.bColor && !stream.Read(out.uColor)) return false;
  return true;
}

bool SensorController::readSettings(BitStream& stream, uint64_t) {
  SettingsRecord received;
  if (!readSettingsRecord(stream, received)) return false;
  applySettings(received);
  return true;
}

void SensorController::applySettings(const SettingsRecord& settings) {
  // A sensor of range 0 would look at nothing: the shortest range is one cell.
  if (settings.bRange) m_uRange = std::max<uint8_t>(settings.uRange, 1);
  if (settings.bAudio) m_bAudioEnabled = settings.bAudioEnabled;
  if (settings.bButtonMode) m_bButtonMode = settings.bButtonModeOn;
  if (settings.bColorMode) m_bColorMode = settings.bColorModeOn;
  // The state carries red, green and blue: the colour in force is opaque, as every peer sees it.
  if (settings.bColor) m_uColor = settings.uColor | 0xFF000000u;
  // Marked changed even when no value was present or the values equal the old ones.
  setChanged();
}

void SensorController::writeJson(Json::Value& object) const {
  object["range"] = uint32_t(m_uRange);
  object["audioEnabled"] = m_bAudioEnabled;
  object["buttonMode"] = m_bButtonMode;
  object["colorMode"] = m_bColorMode;
  char szColor[8];
  // The lowest byte is red and comes first in the text: FF332211 is written as 112233, without the
  // alpha. Six digits and the terminator fit the buffer of 8.
  std::snprintf(szColor, sizeof(szColor), "%02X%02X%02X", unsigned(m_uColor & 0xFF),
                unsigned((m_uColor >> 8) & 0xFF), unsigned((m_uColor >> 16) & 0xFF));
  object["color"] = szColor;
}

void SensorController::readJson(const Json::Value& object, uint16_t, int32_t,
                                const BlueprintConnections& connections) {
  // A blueprint is outside input: a key of the wrong type refuses it.
  auto boolKey = [&](const char* szKey, bool bDefault) {
    const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
    if (v.isNull()) return bDefault;
    if (!v.isBool()) throw std::invalid_argument(std::string("\"") + szKey + "\" must be a boolean");
    return v.asBool();
  };
  const Json::Value& range = object.isObject() ? object["range"] : Json::Value::nullSingleton();
  // Booleans are tested for separately, so that true is refused whatever isNumeric says of it. An
  // absent key passes and takes the default below.
  if (!range.isNull() && (!range.isNumeric() || range.isBool()))
    throw std::invalid_argument("\"range\" must be a number");
  const Json::Value& color = object.isObject() ? object["color"] : Json::Value::nullSingleton();
  if (!color.isNull() && !color.isString()) throw std::invalid_argument("\"color\" must be a string");
  // A missing range becomes 10 and a stored 0 becomes 1, the same lower bound that applySettings
  // keeps.
  m_uRange = std::max<uint8_t>(PartJson::readByte(object, "range", 10), 1);
  m_bAudioEnabled = boolKey("audioEnabled", false);
  m_bButtonMode = boolKey("buttonMode", true);
  m_bColorMode = boolKey("colorMode", false);
  m_uColor = parseColorHex(color.isString() ? color.asString() : std::string());
  m_bVisualsChanged = true;
}

// ---- survival sensor ----

const std::unordered_map<Uuid, SensorUpgradeLevel, UuidHash>& SurvivalSensorController::upgradeLevels() {
  // Built once, on first use, and not changed afterwards. Controllers keep pointers to its rows in
  // m_pUpgradeLevel, so rows must not be erased or rebuilt.
  static const std::unordered_map<Uuid, SensorUpgradeLevel, UuidHash> s_levels = [] {
    std::unordered_map<Uuid, SensorUpgradeLevel, UuidHash> levels;
    for (int i = 0; i < 5; ++i) {
      SensorUpgradeLevel row;
      row.uuid = Uuid::fromString(kSensorLevels[i].szPart);
      row.strTitle = "#{LEVEL} " + std::to_string(i + 1);
      row.strOnEffect = "Sensor on - Level " + std::to_string(i + 1);
      row.strOffEffect = "Sensor off - Level " + std::to_string(i + 1);
      // The fifth level points to the nil id, which has no row; looking it up gives null, and that
      // is how the other methods know there is no further upgrade.
      row.next = i < 4 ? Uuid::fromString(kSensorLevels[i + 1].szPart) : UidNil;
      row.uCost = kSensorLevels[i].uCost;
      row.uRangeLimit = kSensorLevels[i].uRangeLimit;
      row.uColors = i == 4 ? 1 : 0;
      levels[row.uuid] = row;
    }
    return levels;
  }();
  return s_levels;
}

const SensorUpgradeLevel* SurvivalSensorController::findUpgradeLevel(const Uuid& part) {
  auto it = upgradeLevels().find(part);
  return it == upgradeLevels().end() ? nullptr : &it->second;
}

SurvivalSensorController::SurvivalSensorController(uint32_t uId)
    : UpgradableController(uId, ControllerType_SurvivalSensor) {
  // The base class starts at range 10, which is beyond the first level's limit of 4, so this
  // sensor starts at the shortest range. The pending values are set alike, to agree with the
  // settings in force.
  m_uRange = m_uPendingRange = 1;
  m_uColor = m_uPendingColor = 0xFFEEEEEEu;
}

bool SurvivalSensorController::setupUpgradable(const Uuid& part) {
  const SensorUpgradeLevel* pRow = findUpgradeLevel(part);
  // A part that is not in the table is treated as the fifth level, with its limit of 20 and no
  // further upgrade.
  if (!pRow) pRow = findUpgradeLevel(Uuid::fromString(kSensorLevels[4].szPart));
  if (!pRow) {
    RW_LOG_ERROR("Setup upgradable on sensor which isnt upgradable");
    return false;
  }
  // The effect names come from the level, not from the part's definition, so they change whenever
  // a new level is set up.
  m_strOnEffect = pRow->strOnEffect;
  m_strOffEffect = pRow->strOffEffect;
  m_pUpgradeLevel = pRow;
  return true;
}

bool SurvivalSensorController::loadDefinition(const Json::Value&) {
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return false;
  }
  // The definition is ignored; the host shape's part id alone decides the level, so the shape must
  // be attached before loading.
  return setupUpgradable(m_pHostShape->getUuid());
}

bool SurvivalSensorController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  ensureUpgradeLevel();
  if (!SensorController::onInteract(pCharacter)) return false;
  // Must follow the base call, which opens the window and fills it with a plain sensor's values,
  // hiding the upgrade widgets.
  updateUpgradeGui();
  return true;
}

Json::Value SurvivalSensorController::upgradeInfo() const {
  const SensorUpgradeLevel* pNext = m_pUpgradeLevel ? findUpgradeLevel(m_pUpgradeLevel->next) : nullptr;
  if (!pNext) return Json::Value();
  Json::Value info(Json::objectValue);
  // The gain over the present level, not the new limit: from level 2 to level 3 it is 12 - 8 = 4.
  // Without a next level the result is a null value.
  info["Range"] = int32_t(pNext->uRangeLimit) - int32_t(m_pUpgradeLevel->uRangeLimit);
  if (pNext->uColors == 1) info["Colors"] = "#{UNLOCKED}";
  return info;
}

void SurvivalSensorController::updateUpgradeGui() {
  PartGui* pGui = PartWindow::shownWindow(m_partWindow, getId());
  if (!m_pUpgradeLevel || pGui == nullptr) return;
  PartGui& gui = *pGui;
  const uint32_t uId = getId();
  gui.setWidget(uId, "SubTitle", "text", m_pUpgradeLevel->strTitle);
  gui.setWidget(uId, "Range", "rangeLimit", m_pUpgradeLevel->uRangeLimit);
  gui.setWidget(uId, "Icon", "icon", m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  const SensorUpgradeLevel* pNext = findUpgradeLevel(m_pUpgradeLevel->next);
  const bool bOffered = showsUpgrade();
  // The cost is read from the present row, which holds the price of leaving that level: going from
  // level 4 to level 5 costs 3. At the last level the next part is passed as null.
  showUpgradeOffer(gui, uId, pNext ? &pNext->uuid : nullptr, upgradeInfo(), bOffered, m_pUpgradeLevel->uCost);
  // The colour grid and the upgrade offer exclude each other: the grid is shown only while no
  // upgrade is offered.
  gui.setWidget(uId, "ColorGrid", "visible", !bOffered);
}

bool SurvivalSensorController::readSettings(BitStream& stream, uint64_t uSender) {
  SettingsRecord received;
  // The upgrade bit follows the settings. Its presence is checked before anything is applied, so a
  // record that lacks it changes nothing.
  if (!readSettingsRecord(stream, received) || stream.GetNumberOfUnreadBits() < 1) return false;
  applySettings(received);
  // The settings are already in force here, so a false result from the upgrade bit does not undo
  // them.
  return readUpgradeBit(stream, uSender);
}

void SurvivalSensorController::readClassState(BitStream& stream, bool bFromDatabase) {
  SensorController::readClassState(stream, bFromDatabase);
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return;
  }
  // Runs after the base has read the state. Without a host shape the settings and output just read
  // stay in force, and only this step is left out.
  followUpgrade();
}
