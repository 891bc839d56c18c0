/*
 * Turns input events into what the local player does: using and tinkering with aimed parts,
 * building, removing, swinging the hammer and looking around. Key, button and wheel events go
 * first to the seat the character is locked to, and to the standing bindings if it declines. Keys
 * drive small state machines that update steps once per call, while mouse buttons set flags that
 * logicUpdate consumes and hands to the build, removal and hammer tools. Aim comes from raycast,
 * which starts at the eye and follows the stored yaw and pitch.
 */
#include "Boltvale/MyPlayer.h"

#include "Boltvale/Client2ServerEvents.h"
#include "Boltvale/InGameGuiManager.h"
#include "Boltvale/KeyBindings.h"
#include "body/Joint.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

// Set by the constructor and cleared by the destructor, so it is null while no local player
// exists.
MyPlayer* g_rigworkMyPlayer = nullptr;

namespace {

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// The ray's entry into the box [lo, hi], with the face's outward normal; false when it misses
// within [0, fMax].
bool rayBox(const Vec3& o, const Vec3& d, const Vec3& lo, const Vec3& hi, float fMax, float& tOut,
            Vec3& normalOut) {
  // Intersects the ray with three pairs of parallel planes and keeps the overlap [tNear, tFar].
  // The values are fractions of d, not distances, so d need not be normalised. With o.x = -1, d.x
  // = 4 and a box from 0 to 0.25 on x, the overlap is 0.25 to 0.3125.
  float tNear = 0.0f, tFar = fMax;
  int iAxis = -1;
  float fSign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of planes can't be divided through. It misses if its origin lies
    // outside them; otherwise the axis sets no limit.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
    float fFaceSign = -1.0f;
    // Travelling in the positive direction, the ray enters by the low face, whose outward normal
    // is negative. Swapped values mean it travels the other way and enters by the high face.
    if (t1 > t2) {
      std::swap(t1, t2);
      fFaceSign = 1.0f;
    }
    // The last plane to be entered belongs to the face that is hit, so its axis and sign make the
    // normal.
    if (t1 > tNear) {
      tNear = t1;
      iAxis = i;
      fSign = fFaceSign;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  if (iAxis < 0) return false; // starts inside
  tOut = tNear;
  normalOut = Vec3(0.0f);
  normalOut[iAxis] = fSign;
  return true;
}

} // namespace

MyPlayer::MyPlayer(int32_t iPlayerId) : m_iPlayerId(iPlayerId), m_sledgehammer(iPlayerId) {
  // The global can name just one player, so a second instance while the first lives trips the
  // assert.
  RW_ASSERT(g_rigworkMyPlayer == nullptr);
  g_rigworkMyPlayer = this;
}

MyPlayer::~MyPlayer() {
  if (g_rigworkMyPlayer == this) g_rigworkMyPlayer = nullptr;
}

void MyPlayer::initialize() {
  m_construction.m_buildListener = [this](int) { m_bHeldItemChanged = true; };
  // A creative hotbar: the buildable blocks by name, then the buildable parts by name.
  if (g_rigworkShapeManager != nullptr) {
    // Sorts by group, then by name. The uuid appended to the name gives shapes of equal name a
    // fixed order, whatever the order of the map. The cut-off keeps the list below the hammer's
    // slot.
    std::vector<std::pair<int, std::pair<std::string, Uuid>>> vecItems;
    for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap) {
      if (!Construction::isBuildable(definition.m_uFlags) ||
          (definition.m_uFlags & ShapeFlag::ShowInInventory) == 0)
        continue;
      const bool bBlock = (definition.m_uFlags & ShapeFlag::Block) != 0;
      vecItems.push_back(
          {bBlock ? 0 : 1, {g_rigworkShapeManager->getShapeName(uuid) + uuid.toString(), uuid}});
    }
    std::sort(vecItems.begin(), vecItems.end());
    for (size_t i = 0; i < vecItems.size() && i < size_t(kSledgehammerSlot); ++i)
      m_arrHotbar[i] = vecItems[i].second.second;
  }
  m_arrHotbar[size_t(kSledgehammerSlot)] = SledgehammerTool::kItem;
  // Comes last because it passes the slot's item to the construction logic, so the hotbar must be
  // filled by then.
  selectHotbarSlot(0);
}
void MyPlayer::shutdown() {}
void MyPlayer::preTick() {}
void MyPlayer::update(float /*fDt*/) {
  // The host learns what the player holds (and builds with) when it changes, and again after each
  // build has spent it.
  if (m_bHeldItemChanged.load()) reportHeldItem();
  // One ray serves both keys, so they act on the same target. endButtonFrame has to follow both
  // handlers: it ends the Pressed and Released states, which must each be seen by exactly one
  // update.
  const RaycastResult target = raycast();
  updateUse(target);
  updateTinker(target);
  endButtonFrame();
}

namespace {

// A key going down: pressed from idle only.
void pressButton(int32_t& iState) {
  // Repeated key-down events during a hold change nothing, so one hold gives one press.
  if (iState == MyPlayer::kButtonIdle) iState = MyPlayer::kButtonPressed;
}

// A key coming up: released from held; in the frame of its press, at the end of that frame.
void releaseButton(int32_t& iState, bool& bLate) {
  // A quick tap must still show as Pressed for one update. Its release is only noted in bLate, and
  // endButton acts on it: Pressed in one update, Released in the next, then Idle.
  if (iState == MyPlayer::kButtonHeld)
    iState = MyPlayer::kButtonReleased;
  else if (iState == MyPlayer::kButtonPressed)
    bLate = true;
}

void endButton(int32_t& iState, bool& bLate) {
  if (iState == MyPlayer::kButtonPressed)
    iState = bLate ? MyPlayer::kButtonReleased : MyPlayer::kButtonHeld;
  else if (iState == MyPlayer::kButtonReleased)
    iState = MyPlayer::kButtonIdle;
  // Cleared on every step, so a noted release can't cut short a later press.
  bLate = false;
}

} // namespace

void MyPlayer::endButtonFrame() {
  endButton(m_iUseState, m_bUseReleaseLate);
  endButton(m_iTinkerState, m_bTinkerReleaseLate);
}

std::shared_ptr<Character> MyPlayer::getCharacter() const {
  return g_rigworkCharacterManager != nullptr ? g_rigworkCharacterManager->getCharacter(getCharacterId())
                                              : nullptr;
}

// Finds the controller of the aimed shape, or null where there is none. With bJoints set, springs
// and pistons count too, through the controller id they carry; updateUse asks for that,
// updateTinker does not.
std::shared_ptr<ControllerBase> MyPlayer::aimedPart(const RaycastResult& target, bool bJoints) {
  if (!target.valid || g_rigworkCreationManager == nullptr) return nullptr;
  if (target.type == PhysicsProxyType::Body) {
    std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(int32_t(target.objectId));
    if (!pBody) return nullptr;
    // The hit's child index is a position in this list. An index past the end or an empty entry
    // counts as no part.
    const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId());
    if (target.childIndex >= vecShapes.size() || !vecShapes[target.childIndex]) return nullptr;
    const uint32_t uControllerId = vecShapes[target.childIndex]->m_uControllerId;
    return uControllerId != 0 ? g_rigworkCreationManager->getController(uControllerId) : nullptr;
  }
  if (bJoints && target.type == PhysicsProxyType::Joint) {
    std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(target.objectId);
    if (!pJoint || (pJoint->getJointType() != JointType_Spring && pJoint->getJointType() != JointType_Piston))
      return nullptr;
    return pJoint->m_uControllerId != 0 ? g_rigworkCreationManager->getController(pJoint->m_uControllerId)
                                        : nullptr;
  }
  return nullptr;
}

// Ends a hold begun by updateUse or updateTinker. It runs on every update, including that of the
// press, so a part reached through a joint is let go in the same call: the hold test accepts
// bodies alone. An id is stored instead of a pointer, so a part that no longer exists is simply
// forgotten.
void MyPlayer::releaseCheck(int32_t& iHeldId, int32_t iState, const RaycastResult& target, bool bTinker) {
  if (iHeldId < 1) return;
  std::shared_ptr<ControllerBase> pHeld = g_rigworkCreationManager != nullptr
                                              ? g_rigworkCreationManager->getController(uint32_t(iHeldId))
                                              : nullptr;
  if (pHeld) {
    // Held while its shape stays aimed and the key down.
    if (target.type == PhysicsProxyType::Body && iState != kButtonReleased &&
        aimedPart(target, false) == pHeld)
      return;
    // Without a character there is nobody to name to the part, so the hold ends without a release
    // call.
    if (std::shared_ptr<Character> pCharacter = getCharacter()) {
      if (bTinker)
        pHeld->onTinkerRelease(pCharacter);
      else
        pHeld->onInteractRelease(pCharacter);
    }
  }
  iHeldId = -1;
}

void MyPlayer::updateUse(const RaycastResult& target) {
  if (m_iUseState == kButtonPressed) {
    std::shared_ptr<Character> pCharacter = getCharacter();
    std::shared_ptr<ControllerBase> pPart = aimedPart(target, true);
    if (pPart && pCharacter && !pCharacter->isDowned() && pPart->canInteract(pCharacter)) {
      pPart->onInteract(pCharacter);
      // No earlier hold is overwritten here: a press needs Idle, and the Released update that
      // comes before Idle has already reset the id.
      m_iInteractedId = int32_t(pPart->getId());
    }
  }
  releaseCheck(m_iInteractedId, m_iUseState, target, false);
}

void MyPlayer::updateTinker(const RaycastResult& target) {
  // Works as updateUse does, but with the tinker calls and without joints.
  if (m_iTinkerState == kButtonPressed) {
    std::shared_ptr<Character> pCharacter = getCharacter();
    std::shared_ptr<ControllerBase> pPart = aimedPart(target, false);
    if (pPart && pCharacter && !pCharacter->isDowned() && pPart->canTinker(pCharacter)) {
      pPart->onTinker(pCharacter);
      m_iTinkeredId = int32_t(pPart->getId());
    }
  }
  releaseCheck(m_iTinkeredId, m_iTinkerState, target, true);
}
void MyPlayer::frameUpdate(float /*fDt*/) {
  m_construction.updateVisualization();
  m_destruction.refreshBodyTransform();
  m_destruction.updateVisualization();
}
void MyPlayer::postTick(uint32_t /*uTickCount*/) {}

void MyPlayer::logicUpdate(float fDt) {
  // Each exchange takes its flag, so a press or release reaches one update only. A press outranks
  // a release, which outranks holding; a release not reached here stays set for the next update.
  int32_t iPhase = Construction::NoInput;
  if (m_bBuildPressed.exchange(false))
    iPhase = Construction::KeyPressed;
  else if (m_bBuildReleased.exchange(false))
    iPhase = Construction::KeyReleased;
  else if (m_bBuildDown.load())
    iPhase = Construction::KeyHeld;
  int32_t iRemovePhase = Destruction::NoInput;
  if (m_bRemovePressed.exchange(false))
    iRemovePhase = Destruction::Pressed;
  else if (m_bRemoveReleased.exchange(false))
    iRemovePhase = Destruction::Released;
  else if (m_bRemoveDown.load())
    iRemovePhase = Destruction::Held;

  // The hammer counts its swing down held or not; held, it takes both buttons.
  m_sledgehammer.tick(fDt);
  const bool bHammer = getHotbarItem(m_iSelectedSlot) == SledgehammerTool::kItem;
  if (bHammer) {
    auto button = [](bool bPressed, bool bReleased, bool bHeld) {
      return bPressed    ? SledgehammerTool::Pressed
             : bReleased ? SledgehammerTool::ReleasedNow
             : bHeld     ? SledgehammerTool::Held
                         : SledgehammerTool::Released;
    };
    m_sledgehammer.update(fDt);
    m_sledgehammer.onEquippedUpdate(
        button(iRemovePhase == Destruction::Pressed, iRemovePhase == Destruction::Released,
               iRemovePhase == Destruction::Held),
        button(iPhase == Construction::KeyPressed, iPhase == Construction::KeyReleased,
               iPhase == Construction::KeyHeld),
        getEyePosition(), getViewDirection() * kInteractionRange);
  }
  // With the hammer out, the build and removal tools still get their updates, but with NoInput, so
  // a click swings and neither builds nor removes.
  m_construction.update(bHammer ? int32_t(Construction::NoInput) : iPhase, raycast(), fDt);
  // A release seen in the same frame as its press goes in the next update.
  if (iPhase == Construction::KeyPressed && !m_bBuildDown.load()) m_bBuildReleased = true;

  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager != nullptr
                                              ? g_rigworkCharacterManager->getCharacter(getCharacterId())
                                              : nullptr;
  // Refreshed before each update because the character can change or be gone; a default Uuid
  // stands for no character.
  m_destruction.m_characterType = pCharacter ? pCharacter->m_uidCharacterType : Uuid();
  m_destruction.update(bHammer ? int32_t(Destruction::NoInput) : iRemovePhase, raycast(), fDt);
  if (g_rigworkInGameGuiManager != nullptr) {
    HudGui2& hud = g_rigworkInGameGuiManager->getHud();
    hud.setRemovalProgress(m_destruction.getProgress());
    hud.setPlacementValid(m_construction.getValidity() == Construction::Valid);
  }
  // The same hand-over for the removal button: onMouseReleased raises no release while the press
  // is still waiting, so it is added here once the press has been taken.
  if (iRemovePhase == Destruction::Pressed && !m_bRemoveDown.load()) m_bRemoveReleased = true;
}

namespace {
// What the build logic holds: nothing while the hotbar slot holds a tool.
Uuid buildItem(const Uuid& item) { return item == SledgehammerTool::kItem ? Uuid() : item; }
} // namespace

void MyPlayer::setHotbarItem(int32_t iSlot, const Uuid& uuid) {
  if (iSlot < 0 || iSlot >= int32_t(m_arrHotbar.size())) return;
  // Tested before the slot is overwritten, since afterwards nothing shows that it held the hammer.
  if (iSlot == m_iSelectedSlot && m_arrHotbar[size_t(iSlot)] == SledgehammerTool::kItem)
    m_sledgehammer.deactivate();
  m_arrHotbar[size_t(iSlot)] = uuid;
  if (iSlot == m_iSelectedSlot) m_construction.setItem({buildItem(uuid), -1, 1});
}

void MyPlayer::selectHotbarSlot(int32_t iSlot) {
  if (iSlot < 0 || iSlot >= int32_t(m_arrHotbar.size())) return;
  // A hammer put away in mid-swing makes no attack.
  if (iSlot != m_iSelectedSlot && getHotbarItem(m_iSelectedSlot) == SledgehammerTool::kItem)
    m_sledgehammer.deactivate();
  // Selecting the current slot again passes its item on anew and asks for another report, but lets
  // a running swing go on.
  m_iSelectedSlot = iSlot;
  m_construction.setHotbarSlot(iSlot);
  m_construction.setItem({buildItem(m_arrHotbar[size_t(iSlot)]), -1, 1});
  m_bHeldItemChanged = true;
}

void MyPlayer::reportHeldItem() {
  const int32_t iCharacterId = getCharacterId();
  // The changed flag stays set on this path, so update tries again on each call until there are
  // both a character and event queues.
  if (iCharacterId < 0 || g_rigworkClient2ServerEvents == nullptr) return;
  HeldItemRecord record;
  record.uCharacterId = uint32_t(iCharacterId);
  // The slot's real content is sent, hammer included, whereas the construction logic gets an empty
  // item for the hammer.
  record.item = m_arrHotbar[size_t(m_iSelectedSlot)];
  record.uInstanceValue = 0xFFFFFFFFu;
  g_rigworkClient2ServerEvents->pushHeldItem(record);
  m_bHeldItemChanged = false;
}

void MyPlayer::setView(float fYaw, float fPitch) {
  m_fYaw = fYaw;
  // The limit lies just below a quarter turn (about 1.5708), so the view direction never becomes
  // parallel to the up vector that getViewMatrix gives to lookAt, where the matrix would break
  // down.
  m_fPitch = std::clamp(fPitch, -1.55f, 1.55f);
}

std::shared_ptr<ControllerBase> MyPlayer::getSeat() const {
  if (g_rigworkCharacterManager == nullptr) return nullptr;
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(getCharacterId());
  return pCharacter ? pCharacter->getLockingInteractable() : nullptr;
}

// Offers an action to the seat. True means the seat took it, and the callers then use the event
// for nothing else. An action of 0 or less is never offered.
bool MyPlayer::giveSeatedAction(int iAction, bool bRelease) const {
  if (iAction <= 0) return false;
  std::shared_ptr<ControllerBase> pSeat = getSeat();
  if (!pSeat) return false;
  return bRelease ? pSeat->onActionRelease(uint32_t(iAction)) : pSeat->onAction(uint32_t(iAction));
}

bool MyPlayer::onKeyPressed(const InputEvent& event) {
  if (g_rigworkKeyBindings != nullptr &&
      giveSeatedAction(g_rigworkKeyBindings->getSeatedKeyAction(event.key.iVirtualKey, event.key.iModifiers),
                       false))
    return true;
  const int32_t iKey = event.key.iVirtualKey;
  // Digits are taken before the bindings are looked up, so an action bound to one is not reached
  // from here. '1' to '9' select slots 0 to 8 and '0' selects slot 9.
  if (iKey >= '0' && iKey <= '9') {
    selectHotbarSlot(iKey == '0' ? 9 : iKey - '1');
    return true;
  }
  const int iAction =
      g_rigworkKeyBindings != nullptr ? g_rigworkKeyBindings->getKeyAction(iKey, event.key.iModifiers) : 0;
  if (iAction == KeyBindings::kActionUse) {
    pressButton(m_iUseState);
    return true;
  }
  if (iAction == KeyBindings::kActionTinker) {
    pressButton(m_iTinkerState);
    return true;
  }
  return false;
}

bool MyPlayer::onKeyReleased(const InputEvent& event) {
  if (g_rigworkKeyBindings == nullptr) return false;
  if (giveSeatedAction(g_rigworkKeyBindings->getSeatedKeyAction(event.key.iVirtualKey, event.key.iModifiers),
                       true))
    return true;
  const int iAction = g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers);
  if (iAction == KeyBindings::kActionUse) {
    releaseButton(m_iUseState, m_bUseReleaseLate);
    return true;
  }
  if (iAction == KeyBindings::kActionTinker) {
    releaseButton(m_iTinkerState, m_bTinkerReleaseLate);
    return true;
  }
  return false;
}

bool MyPlayer::onMousePressed(const InputEvent& event) {
  if (g_rigworkKeyBindings != nullptr && giveSeatedAction(g_rigworkKeyBindings->getSeatedMouseButtonAction(
                                                              event.button.iButton, event.button.iModifiers),
                                                          false))
    return true;
  // Without key bindings, button 0 builds and the other buttons do nothing.
  const int iAction =
      g_rigworkKeyBindings != nullptr
          ? g_rigworkKeyBindings->getMouseButtonAction(event.button.iButton, event.button.iModifiers)
          : (event.button.iButton == 0 ? KeyBindings::kActionCreate : 0);
  if (iAction == KeyBindings::kActionAttack) {
    // The down flag goes first. logicUpdate reads a press whose down flag is off as a tap that is
    // already over, so in the other order it could end a hold that has just begun.
    m_bRemoveDown = true;
    m_bRemovePressed = true;
    return true;
  }
  if (iAction != KeyBindings::kActionCreate) return false;
  m_bBuildDown = true;
  m_bBuildPressed = true;
  return true;
}

bool MyPlayer::onMouseReleased(const InputEvent& event) {
  if (g_rigworkKeyBindings != nullptr && giveSeatedAction(g_rigworkKeyBindings->getSeatedMouseButtonAction(
                                                              event.button.iButton, event.button.iModifiers),
                                                          true))
    return true;
  const int iAction =
      g_rigworkKeyBindings != nullptr
          ? g_rigworkKeyBindings->getMouseButtonAction(event.button.iButton, event.button.iModifiers)
          : (event.button.iButton == 0 ? KeyBindings::kActionCreate : 0);
  if (iAction == KeyBindings::kActionAttack) {
    // A release whose press was not taken here, such as one that went to the seat, is left to
    // others.
    if (!m_bRemoveDown) return false;
    m_bRemoveDown = false;
    // While the press still waits for logicUpdate, no release is flagged; logicUpdate adds it
    // after taking the press, so the tool gets the two in order.
    if (!m_bRemovePressed) m_bRemoveReleased = true;
    return true;
  }
  if (iAction != KeyBindings::kActionCreate || !m_bBuildDown) return false;
  m_bBuildDown = false;
  if (!m_bBuildPressed) m_bBuildReleased = true;
  return true;
}

bool MyPlayer::onMouseWheel(const InputEvent& event) {
  // A notch is a press and a release of the zoom action.
  if (g_rigworkKeyBindings != nullptr && event.wheel.iDelta != 0) {
    const int iAction =
        g_rigworkKeyBindings->getSeatedScrollAction(event.wheel.iDelta > 0 ? 1 : -1, event.wheel.iModifiers);
    if (giveSeatedAction(iAction, false)) {
      giveSeatedAction(iAction, true);
      return true;
    }
  }
  m_construction.rotate(event.wheel.iDelta > 0);
  return true;
}

bool MyPlayer::onMouseMoved(const InputEvent& event) {
  // A positive iDx lowers the yaw, which turns a view along +y towards +x; a positive iDy lowers
  // the pitch.
  setView(m_fYaw - float(event.move.iDx) * kRadiansPerPixel,
          m_fPitch - float(event.move.iDy) * kRadiansPerPixel);
  return true;
}

int32_t MyPlayer::getCharacterId() const {
  if (g_rigworkPlayerManager == nullptr) return -1;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(m_iPlayerId);
  return pPlayer ? pPlayer->m_iCharacterId : -1;
}

Vec3 MyPlayer::getPosition() const {
  if (g_rigworkCharacterManager == nullptr) return Vec3(0.0f);
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(getCharacterId());
  return pCharacter ? pCharacter->getWorldPosition() : Vec3(0.0f);
}

// Without a character this is kEyeHeight above the world origin, because getPosition then returns
// zero.
Vec3 MyPlayer::getEyePosition() const { return getPosition() + Vec3(0.0f, 0.0f, kEyeHeight); }

// Gives a unit vector with z up. Yaw 0 and pitch 0 look along +y, and a quarter turn of yaw looks
// along -x.
Vec3 MyPlayer::getViewDirection() const {
  return Vec3(-std::sin(m_fYaw) * std::cos(m_fPitch), std::cos(m_fYaw) * std::cos(m_fPitch),
              std::sin(m_fPitch));
}

Mat4 MyPlayer::getViewMatrix() const {
  const Vec3 eye = getEyePosition();
  return Mat4(glm::lookAt(eye, eye + getViewDirection(), Vec3(0.0f, 0.0f, 1.0f)));
}

RaycastResult MyPlayer::raycast() const {
  // World 1 is searched while the player has no character.
  uint16_t uWorldId = 1;
  if (g_rigworkCharacterManager != nullptr)
    if (auto pCharacter = g_rigworkCharacterManager->getCharacter(getCharacterId()))
      uWorldId = pCharacter->getWorldId();
  return raycast(getEyePosition(), getViewDirection() * kInteractionRange, uWorldId);
}

// Finds the nearest hit among the flat ground and the shapes of static bodies. The length of
// direction is the reach, so fractions run from 0 to 1 and tBest starts at the far end. When
// nothing is hit, only the ray itself is filled in.
RaycastResult MyPlayer::raycast(const Vec3& origin, const Vec3& direction, uint16_t uWorldId) {
  RaycastResult result;
  result.originWorld = toBt(origin);
  result.directionWorld = toBt(direction);
  float tBest = 1.0f;
  // The flat ground at z = 0.
  if (direction.z < 0.0f && origin.z >= 0.0f) {
    // An eye at z = 1.5 with direction.z = -3 meets the ground at t = 0.5, halfway along the
    // reach.
    const float t = -origin.z / direction.z;
    if (t <= tBest) {
      tBest = t;
      result.valid = 1;
      result.type = PhysicsProxyType::TerrainSurface;
      result.objectId = 0;
      result.childIndex = 0;
      result.hitObjectFrame = btTransform::getIdentity();
      result.normalWorld = result.normalLocal = btVector3(0, 0, 1);
      result.pointWorld = result.pointLocal = toBt(origin + direction * t);
      result.fraction = t;
    }
  }
  // The cells of the standing creations, in their grids.
  if (g_rigworkCreationManager != nullptr) {
    for (const std::shared_ptr<RigidBody>& pBody : g_rigworkCreationManager->getBodiesInWorld(uWorldId)) {
      // Only static bodies are tested: the boxes below lie along the world axes and are placed by
      // the grid origin alone, with no rotation.
      if (!pBody || !pBody->isStaticBody()) continue;
      const int32_t iBodyId = pBody->getBodyId();
      const Vec3 gridOrigin = pBody->m_gridOrigin;
      const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(iBodyId);
      for (size_t i = 0; i < vecShapes.size(); ++i) {
        if (!vecShapes[i]) continue;
        Vec3i min, max;
        vecShapes[i]->getCellBounds(min, max);
        // A cell is a quarter of a unit wide. Bounds of 2 to 4 with a grid origin at 10 give 10.5
        // to 11.
        const Vec3 lo = gridOrigin + Vec3(float(min.x), float(min.y), float(min.z)) * 0.25f;
        const Vec3 hi = gridOrigin + Vec3(float(max.x), float(max.y), float(max.z)) * 0.25f;
        float t = 0.0f;
        Vec3 normal;
        // Passing tBest as the limit drops whatever lies behind the nearest hit so far. On a tie
        // the later shape wins, so a face level with the ground is hit in place of the ground.
        if (!rayBox(origin, direction, lo, hi, tBest, t, normal) || t > tBest) continue;
        tBest = t;
        result.valid = 1;
        result.type = PhysicsProxyType::Body;
        result.objectId = uint32_t(iBodyId);
        result.childIndex = uint32_t(i);
        // The frame is a pure translation, so the local normal equals the world one and the local
        // point is the world point less the grid origin. PaintTool derives its cells from these
        // local values.
        result.hitObjectFrame = btTransform(btMatrix3x3::getIdentity(), toBt(gridOrigin));
        result.normalWorld = result.normalLocal = toBt(normal);
        result.pointWorld = toBt(origin + direction * t);
        result.pointLocal = toBt(origin + direction * t - gridOrigin);
        result.fraction = t;
      }
    }
  }
  return result;
}
