#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/SledgehammerTool.h"
#include "request/RequestRules.h"

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/net/ClientHooks.h"
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/PaintTool.h"
#include "Boltvale/player/Physics.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/UuidConstants.h"
#include "core/input/KeyCodes.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/InGameGuiManagerInterface.h"
#include "interactable/ControllerBase.h"
#include "physics/PhysicsBase.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "shape/ControllerKind.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/CharacterGraphics.h"
#include "visualization/FirstPersonHands.h"
#include "visualization/Visualization.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

MyPlayer* g_rigworkMyPlayer = nullptr;

namespace {
// The client managers ask for the local player's character.
const bool s_bClientHooksFilled = [] {
  getClientHooks().fnLocalCharacterId = [] {
    return g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacterId() : -1;
  };
  return true;
}();
} // namespace
const Uuid MyPlayer::kPaintToolItem = Uuid::fromString("c60b9627-fc2b-4319-97c5-05921cb976c6");
const Uuid MyPlayer::kConnectToolItem = Uuid::fromString("fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce");

MyPlayer::MyPlayer(int32_t iPlayerId) : m_iPlayerId(iPlayerId), m_inventory(iPlayerId) {
  RW_ASSERT(g_rigworkMyPlayer == nullptr);
  g_rigworkMyPlayer = this;
}

MyPlayer::~MyPlayer() {
  if (g_rigworkMyPlayer == this) g_rigworkMyPlayer = nullptr;
  if (m_pWindSound) m_pWindSound->release();
}

void MyPlayer::sendCharacterEvent(uint8_t uEvent) const {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) {
    RW_LOG_WARNING("Trigger event failed, no character!");
    return;
  }
  pCharacter->sendClientEvent(uEvent);
}

void MyPlayer::initialize() {
  // A build and a removal's steps are the character's hand-tool events, which every machine's
  // drawing of the character plays (the hammer, the impact driver, the crowbar).
  m_construction.m_buildListener = [this](int iEvent) {
    m_bHeldItemChanged = true;
    sendCharacterEvent(uint8_t(iEvent));
  };
  m_destruction.m_eventCallback = [this](uint8_t uEvent) { sendCharacterEvent(uEvent); };
  // The same events come back to the own character's graphics, which hand them to the hands.
  m_pHands = std::make_shared<FirstPersonHands>();
  m_pHands->setDefaultModel();
  // Heard while the camera's eye is under water.
  if (g_rigworkEffectManager != nullptr)
    m_pUnderWaterAmbience = g_rigworkEffectManager->createEffect("UnderwaterAmbiance", 0xFFFF, 0, 0, -1);
  // The air rushing past: always playing, silent at rest; the speed is smoothed over ten updates
  // so that a single fast tick (a landing, a teleport) does not gust.
  if (g_rigworkAudioManager != nullptr && !m_pWindSound) {
    m_pWindSound = g_rigworkAudioManager->createEventInstance("Character wind", AudioEvent::kEveryWorld);
    if (m_pWindSound) {
      m_pWindSound->start();
      m_pWindSound->addSmoothingWindow("velocity", 10, 0.0f);
      m_pWindSound->setParameter("velocity", 0.0f);
    }
  }
  // A creative hotbar: the buildable blocks by name, then the buildable parts by name, then the
  // slant blocks by name.
  if (g_rigworkShapeManager != nullptr) {
    std::vector<std::pair<int, std::pair<std::string, Uuid>>> vecItems;
    for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap) {
      if (!Construction::isBuildable(definition.m_uFlags) ||
          (definition.m_uFlags & ShapeFlag::ShowInInventory) == 0)
        continue;
      const int iKind = (definition.m_uFlags & ShapeFlag::Block) != 0   ? 0
                        : (definition.m_uFlags & ShapeFlag::Slant) != 0 ? 2
                                                                        : 1;
      vecItems.push_back({iKind, {g_rigworkShapeManager->getShapeName(uuid) + uuid.toString(), uuid}});
    }
    std::sort(vecItems.begin(), vecItems.end());
    for (size_t i = 0; i < vecItems.size() && i < size_t(kConnectToolSlot); ++i)
      m_inventory.setUnlimitedHotbarItem(int32_t(i), vecItems[i].second.second);
  }
  m_inventory.setUnlimitedHotbarItem(kConnectToolSlot, kConnectToolItem);
  m_inventory.setUnlimitedHotbarItem(kPaintToolSlot, kPaintToolItem);
  m_inventory.setUnlimitedHotbarItem(kSledgehammerSlot, SledgehammerTool::kItem);
  selectHotbarSlot(0);
}
void MyPlayer::shutdown() {
  if (m_pWindSound) m_pWindSound->release();
  m_pWindSound.reset();
  if (m_pUnderWaterAmbience) m_pUnderWaterAmbience->destroy();
  m_pUnderWaterAmbience.reset();
  m_bUnderWater = false;
  m_pEquippedTool.reset();
  m_pHands.reset();
}
void MyPlayer::preTick() {
  const FrameLookups lookups(*this);
  updateTickInput();
}
std::shared_ptr<CharacterGraphics> MyPlayer::getOwnGraphics() const {
  return g_rigworkCharacterManagerClient != nullptr
             ? g_rigworkCharacterManagerClient->getCharacterGraphics(getCharacterId())
             : nullptr;
}

void MyPlayer::queueEquip(int32_t iToolId, std::string sEvent) {
  std::lock_guard<std::mutex> lock(m_equipMutex);
  m_deqEquips.emplace_back(iToolId, std::move(sEvent));
  m_bEquipsQueued.store(true, std::memory_order_release);
}

size_t MyPlayer::getQueuedEquipCount() const {
  std::lock_guard<std::mutex> lock(m_equipMutex);
  return m_deqEquips.size();
}

void MyPlayer::update(float fDt) {
  const FrameLookups lookups(*this);
  // Taken out in order; a frame without equips allocates nothing (an empty deque would).
  // The queue's lock is taken only when something was queued: most frames have nothing to take.
  std::vector<std::pair<int32_t, std::string>> vecEquips;
  if (m_bEquipsQueued.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(m_equipMutex);
    m_bEquipsQueued.store(false, std::memory_order_relaxed);
    vecEquips.assign(std::make_move_iterator(m_deqEquips.begin()),
                     std::make_move_iterator(m_deqEquips.end()));
    m_deqEquips.clear();
  }
  for (const auto& [iToolId, sEvent] : vecEquips) {
    const std::shared_ptr<Tool> pTool =
        g_rigworkToolManager != nullptr ? g_rigworkToolManager->getToolById(iToolId) : nullptr;
    if (!pTool) continue;
    forceTool(pTool);
    if (sEvent.empty()) continue;
    if (const std::shared_ptr<ClientTool> pImplementation =
            std::dynamic_pointer_cast<ClientTool>(pTool->getToolImplementation()))
      pImplementation->sendEvent(sEvent);
  }
  // The character going down closes a window that does not stay open for a downed player.
  const bool bDowned = isCharacterDowned();
  if (bDowned && !m_bWasDowned && g_rigworkGameGuiServices != nullptr)
    g_rigworkGameGuiServices->closeActiveGuiWhenDowned();
  m_bWasDowned = bDowned;
  m_inventory.updateSelection();
  m_inventory.tick();
  followHotbarSlot();
  // The character manager leaves the player's own graphics to the player.
  if (std::shared_ptr<CharacterGraphics> pGraphics = getOwnGraphics())
    pGraphics->updatePose(fDt, g_rigworkCharacterManagerClient->getVisibleWorld());
  updateHeldItem();
  followCharacterView();
  // The camera of the frame first: the look ray starts where it puts the eye. Cast here, before the
  // frame's tasks, where the drawn physics world stands still.
  updateCamera(fDt);
  m_lookTarget = raycast();
  updateUse(m_lookTarget);
  updateTinker(m_lookTarget);
  if (m_iUseState == kButtonPressed) interactThroughJoint(m_lookTarget);
  endButtonFrame();
  m_pEquippedTool = findEquippedTool();
  followHeldTool();
  if (m_pHands) {
    // The hands follow the held tool; one that went takes its loaded models' claim with it.
    std::shared_ptr<Character> pHold;
    const Character* pCharacter = characterFor(pHold);
    const std::shared_ptr<Tool> pTool =
        pCharacter && g_rigworkToolManager != nullptr
            ? g_rigworkToolManager->getTool(pCharacter->m_uidHeldItem, pCharacter->m_iHeldItemValue)
            : nullptr;
    const FirstPersonHands::ToolRef& previous = m_pHands->getCurrentTool();
    const bool bPreviousExists = previous.iId >= 0 && g_rigworkToolManager != nullptr &&
                                 g_rigworkToolManager->getTool(previous.uuid, previous.iId) != nullptr;
    m_pHands->setTool(pTool ? FirstPersonHands::ToolRef{pTool->getToolUuid(), int32_t(pTool->getId())}
                            : FirstPersonHands::ToolRef{},
                      bPreviousExists);
  }
}

void MyPlayer::followHeldTool() {
  // The character's held item as the host last set it: each change makes its tool the current one.
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  const HeldItem held =
      pCharacter ? HeldItem{pCharacter->m_uidHeldItem, uint32_t(pCharacter->m_iHeldItemValue)} : HeldItem{};
  if (held.uuid == m_seenHeldItem.uuid && held.uInstance == m_seenHeldItem.uInstance) return;
  m_seenHeldItem = held;
  m_toolBox.setTool(held.uuid, held.uInstance);
}

std::shared_ptr<ClientTool> MyPlayer::findEquippedTool() const {
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  const std::shared_ptr<Tool> pTool =
      pCharacter && g_rigworkToolManager != nullptr
          ? g_rigworkToolManager->getTool(pCharacter->m_uidHeldItem, pCharacter->m_iHeldItemValue)
          : nullptr;
  std::shared_ptr<ClientTool> pImplementation =
      pTool ? std::dynamic_pointer_cast<ClientTool>(pTool->getToolImplementation()) : nullptr;
  return pImplementation && pImplementation->isEquipped() ? pImplementation : nullptr;
}

namespace {

// A key going down: pressed from idle only.
void pressButton(int32_t& iState) {
  if (iState == MyPlayer::kButtonIdle) iState = MyPlayer::kButtonPressed;
}

// A key coming up: released from held; in the frame of its press, at the end of that frame.
void releaseButton(int32_t& iState, bool& bLate) {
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
  bLate = false;
}

} // namespace

std::shared_ptr<Lift> MyPlayer::getOwnedLift() const {
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  return pPlayer && g_rigworkLiftManager != nullptr ? g_rigworkLiftManager->getLiftByOwner(pPlayer->m_uUserId)
                                                    : nullptr;
}

bool MyPlayer::isCharacterDowned() const {
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  return pCharacter && pCharacter->isDowned();
}

void MyPlayer::releaseHeldActions() { cancelActions(); }

void MyPlayer::endButtonFrame() {
  endButton(m_iUseState, m_bUseReleaseLate);
  endButton(m_iTinkerState, m_bTinkerReleaseLate);
}

Character* MyPlayer::characterFor(std::shared_ptr<Character>& hold) const {
  if (const FrameLookups* pLookups = FrameLookups::of(*this)) return pLookups->m_pCharacter.get();
  hold = getCharacter();
  return hold.get();
}

std::shared_ptr<Character> MyPlayer::getCharacter() const {
  if (const FrameLookups* pLookups = FrameLookups::of(*this)) return pLookups->m_pCharacter;
  return g_rigworkCharacterManager != nullptr ? g_rigworkCharacterManager->getCharacter(getCharacterId())
                                              : nullptr;
}

std::shared_ptr<ControllerBase> MyPlayer::aimedPart(const RaycastResult& target, bool bJoints) {
  if (!target.valid || g_rigworkCreationManager == nullptr) return nullptr;
  if (target.type == PhysicsProxyType::Body) {
    std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(int32_t(target.objectId));
    if (!pBody) return nullptr;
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
    if (std::shared_ptr<Character> pCharacter = getCharacter()) {
      if (bTinker)
        pHeld->onTinkerRelease(pCharacter);
      else
        pHeld->onInteractRelease(pCharacter);
    }
  }
  iHeldId = -1;
}

void MyPlayer::queuePlayerCallback(const char* szName) const {
  if (g_rigworkPlayerManager == nullptr || g_rigworkLuaManager == nullptr) return;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(m_iPlayerId);
  if (!pPlayer || pPlayer->m_iScriptRef <= 0 || !classHasCallback(pPlayer->m_scriptClass, szName)) return;
  if (const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Player, szName))
    g_rigworkLuaManager->pushCallback(*pDescriptor, pPlayer->m_iScriptRef, 0, nullptr);
}

bool MyPlayer::swallowLocked(int iAction) {
  if (!isInputSwallowed()) return false;
  if (iAction == KeyBindings::kActionCancel) m_bCancelRequested = true;
  return true;
}

void MyPlayer::queuePlayerInteract(bool bPressed) const {
  if (g_rigworkPlayerManager == nullptr || g_rigworkLuaManager == nullptr) return;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(m_iPlayerId);
  if (!pPlayer || pPlayer->m_iScriptRef <= 0 ||
      !classHasCallback(pPlayer->m_scriptClass, "client_onInteract"))
    return;
  if (const LuaCallbackDescriptor* pDescriptor =
          LuaClassCallbacks::find(LuaScriptClassId::Player, "client_onInteract")) {
    const LuaInteractArgs args{getCharacterId(), uint8_t(bPressed ? 1 : 0)};
    g_rigworkLuaManager->pushCallback(*pDescriptor, pPlayer->m_iScriptRef, sizeof(args), &args);
  }
}

void MyPlayer::updateUse(const RaycastResult& target) {
  if (m_iUseState == kButtonPressed || m_iUseState == kButtonReleased)
    queuePlayerInteract(m_iUseState == kButtonPressed);
  if (m_iUseState == kButtonPressed && !m_inventory.isCarrying() && target.valid) {
    std::shared_ptr<Character> pCharacter = getCharacter();
    switch (target.type) {
    case PhysicsProxyType::Body:
    case PhysicsProxyType::Joint: {
      std::shared_ptr<ControllerBase> pPart = aimedPart(target, true);
      if (pPart && pCharacter && !pCharacter->isDowned() && pPart->canInteract(pCharacter)) {
        pPart->onInteract(pCharacter);
        m_iInteractedId = int32_t(pPart->getId());
      }
      break;
    }
    case PhysicsProxyType::Harvestable: {
      std::shared_ptr<Harvestable> pHarvestable =
          g_rigworkHarvestableManager != nullptr
              ? g_rigworkHarvestableManager->getHarvestable(int32_t(target.objectId))
              : nullptr;
      if (pHarvestable && pCharacter && pHarvestable->canInteract(pCharacter->getId()))
        pHarvestable->onInteract(pCharacter->getId(), true);
      break;
    }
    case PhysicsProxyType::Lift: {
      std::shared_ptr<Lift> pLift = pCharacter ? getOwnedLift() : nullptr;
      const uint32_t uGameMode = g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getGameMode() : 0;
      if (pLift && pLift->getId() == target.objectId && uGameMode != kGameModeChallenge) {
        if (uGameMode != kGameModeSurvival && g_rigworkGameGuiServices != nullptr)
          g_rigworkGameGuiServices->openLiftGui();
        // The press is spent on the window: no release follows.
        m_iUseState = kButtonIdle;
        m_bUseReleaseLate = false;
      }
      break;
    }
    case PhysicsProxyType::Character: {
      std::shared_ptr<Character> pOther =
          g_rigworkCharacterManager != nullptr
              ? g_rigworkCharacterManager->getCharacter(int32_t(target.objectId))
              : nullptr;
      if (pOther && pCharacter && pOther->canInteract(pCharacter->getId()))
        pOther->onInteract(pCharacter->getId(), true);
      break;
    }
    default:
      break;
    }
  }
  releaseCheck(m_iInteractedId, m_iUseState, target, false);
}

void MyPlayer::updateTinker(const RaycastResult& target) {
  if (m_iTinkerState == kButtonPressed && !m_inventory.isCarrying()) {
    std::shared_ptr<Character> pCharacter = getCharacter();
    std::shared_ptr<ControllerBase> pPart = aimedPart(target, false);
    if (pPart && pCharacter && !pCharacter->isDowned() && pPart->canTinker(pCharacter)) {
      pPart->onTinker(pCharacter);
      m_iTinkeredId = int32_t(pPart->getId());
    }
  }
  releaseCheck(m_iTinkeredId, m_iTinkerState, target, true);
}

ConnectTool& MyPlayer::getConnectTool() {
  const std::shared_ptr<Tool> pTool =
      g_rigworkToolManager != nullptr ? g_rigworkToolManager->findPlayerTool(kConnectToolItem, m_iPlayerId)
                                      : nullptr;
  const std::shared_ptr<ConnectTool> pConnect =
      pTool ? std::dynamic_pointer_cast<ConnectTool>(g_rigworkToolManager->getToolImplementation(pTool))
            : nullptr;
  return pConnect ? *pConnect : m_idleConnectTool;
}

bool MyPlayer::interactThroughJoint(const RaycastResult& target) {
  // The connect tool in the hands uses the driven bearing it hovers.
  if (auto pConnect = std::dynamic_pointer_cast<ConnectTool>(m_pEquippedTool))
    return pConnect->interactThroughJoint();
  if (!target.valid || g_rigworkCreationManager == nullptr ||
      (target.type != PhysicsProxyType::Joint && target.type != PhysicsProxyType::BodyJoint))
    return false;
  std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter || pCharacter->isDowned()) return false;
  std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(target.objectId);
  if (!pJoint || pJoint->getJointType() != JointType_Rotational) return false;
  std::shared_ptr<NetObj> pDriver = pJoint->getConnectedController();
  std::shared_ptr<ControllerBase> pPart =
      pDriver ? g_rigworkCreationManager->getController(pDriver->getId()) : nullptr;
  // Only a part the player may use is used through its joint.
  if (pPart && pPart->canInteractThroughJoint(pCharacter)) pPart->onInteractThroughJoint(pCharacter, pJoint);
  return false;
}

bool MyPlayer::holdsNothing() const {
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  if (pCharacter == nullptr) return false;
  // Seated hands are on the controls; in water only the one item that may be carried swimming
  // stays; the restricted items are held neither swimming nor by a builder character.
  if (pCharacter->isSeated() || getSeat() != nullptr) return true;
  if (m_inventory.isCarrying())
    return pCharacter->isSwimming() && m_inventory.getCarriedItem().uuid != UidSwimCarryItem;
  return isRestrictedItem(getHotbarItem(getSelectedSlot())) &&
         (pCharacter->isSwimming() || pCharacter->m_uidCharacterType == UidSpecialCharacter);
}

Uuid MyPlayer::toolTypeOf(const Uuid& item) {
  // A part that names its tool ("autoTool" in its shape set) is held as that tool.
  if (g_rigworkShapeManager != nullptr) {
    const Uuid tool = g_rigworkShapeManager->getAutoTool(item);
    if (!tool.isNil()) return tool;
  }
  return item;
}

MyPlayer::HeldItem MyPlayer::getHeldItem() const {
  if (holdsNothing()) return {};
  if (m_inventory.isCarrying()) {
    std::shared_ptr<Tool> pTool = g_rigworkToolManager != nullptr
                                      ? g_rigworkToolManager->findPlayerTool(UidCarryTool, m_iPlayerId)
                                      : nullptr;
    if (!pTool) {
      RW_ASSERT_TEXT("pTool");
      return {};
    }
    return {UidCarryTool, pTool->getId()};
  }
  if (m_pForcedTool) return {m_pForcedTool->getToolUuid(), m_pForcedTool->getId()};
  // A tool kind in the hotbar is held as the player's own tool of that kind, which the host and
  // the tool manager know by its id.
  const Uuid item = getHotbarItem(getSelectedSlot());
  const Uuid tool = toolTypeOf(item);
  if (g_rigworkToolManager != nullptr && !ToolManagerBase::isListedTool(tool) &&
      g_rigworkToolManager->isTool(tool))
    if (std::shared_ptr<Tool> pTool = g_rigworkToolManager->findPlayerTool(tool, m_iPlayerId))
      return {tool, pTool->getId()};
  return {item, 0xFFFFFFFFu};
}

void MyPlayer::forceTool(const std::shared_ptr<Tool>& pTool) {
  if (pTool) {
    if (pTool->getPlayerId() != m_iPlayerId) {
      RW_ASSERT_TEXT("pTool->getPlayerId() == m_pPlayer->getId()");
      return;
    }
    const std::shared_ptr<ClientTool> pImplementation =
        std::dynamic_pointer_cast<ClientTool>(pTool->getToolImplementation());
    if (!pImplementation) {
      RW_ASSERT_TEXT("pTool->getToolImplementation()");
      return;
    }
    if (!pImplementation->canEquip()) return;
  }
  m_pForcedTool = pTool;
  if (pTool) m_toolBox.setTool(pTool->getToolUuid(), pTool->getId());
}

void MyPlayer::takeImportedCreation(int32_t iBodyId) {
  const std::shared_ptr<RigidBody> pBody =
      g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getBody(iBodyId) : nullptr;
  if (!pBody) return;
  std::set<std::shared_ptr<RigidBody>> setBodies;
  g_rigworkCreationManager->collectConnectedBodies(pBody, setBodies);
  const std::shared_ptr<Tool> pTool =
      g_rigworkToolManager != nullptr ? g_rigworkToolManager->getModeTool(m_iPlayerId) : nullptr;
  if (!pTool) {
    RW_ASSERT_TEXT("pTool");
    return;
  }
  forceTool(pTool);
  const Uuid& uidTool = pTool->getToolUuid();
  // The mode tools whose scripts place what they are handed.
  if (uidTool != UidTool20001 && uidTool != UidUnstorableItem && uidTool != UidChallengeModeTool) return;
  const std::shared_ptr<ClientTool> pLuaTool =
      std::dynamic_pointer_cast<ClientTool>(pTool->getToolImplementation());
  if (!pLuaTool || pLuaTool->getScriptReference() <= 0) {
    RW_ASSERT_TEXT("pLuaTool->getScriptReference() > 0");
    return;
  }
  if (g_rigworkLuaManager == nullptr) return;
  // In id order: the script sees the creation's bodies the same way on every machine.
  std::vector<int32_t> vecIds;
  for (const std::shared_ptr<RigidBody>& pPart : setBodies)
    vecIds.push_back(pPart->getBodyId());
  std::sort(vecIds.begin(), vecIds.end());
  BitStream args;
  LuaObjectSerializer::writeHeader(args);
  LuaObjectSerializer::writeTableHeader(args, uint32_t(vecIds.size()), true);
  for (const int32_t iId : vecIds) {
    LuaObjectSerializer::writeUserdataHeader(args, LuaUserdataTypeId::Body);
    args.Write<int32_t>(iId);
  }
  g_rigworkLuaManager->pushGenericCallback("client_onForceTool", pLuaTool->getScriptReference(),
                                           args.GetNumberOfBytesUsed(), args.GetData(), false);
}

void MyPlayer::frameUpdate(float fDt) {
  const FrameLookups lookups(*this);
  if (m_pHands) m_pHands->flushPendingRenderables();
  if (std::shared_ptr<CharacterGraphics> pGraphics = getOwnGraphics()) {
    // In first person the eye is inside the head: the own body would fill the view.
    pGraphics->setBodyShown(m_camera.isThirdPerson());
    pGraphics->setFirstPersonHands(m_pHands);
    pGraphics->frameUpdate(fDt);
  }
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (m_pHands && pCharacter) {
    m_pHands->m_bEnabled = isFirstPerson();
    m_pHands->update(fDt);
    // The look input lags the hands behind the view (degrees, against the turn); the change of
    // the character's velocity since the last frame, in the view's frame, lags them behind the
    // move.
    const float fDegreesPerPixel = glm::degrees(getLookRadiansPerCount());
    const Vec3 look(-float(m_dMouseDx) * fDegreesPerPixel, -float(m_dMouseDy) * fDegreesPerPixel, 0.0f);
    const Vec3 step = pCharacter->m_velocity - m_lastCharacterVelocity;
    m_lastCharacterVelocity = pCharacter->m_velocity;
    const Mat4 view = getViewMatrix();
    const Vec3 viewStep = Vec3(view * Vec4(step, 0.0f)) * fDt;
    m_pHands->updateTransform(fDt, *pCharacter, look, viewStep);
  }
  // The held tool's world markers, from what its buttons and pick did this frame.
  if (m_pEquippedTool && m_pEquippedTool->getTool() &&
      getHeldItem().uInstance == m_pEquippedTool->getTool()->getId())
    m_pEquippedTool->submitRender(fDt);
  // A seated or downed character builds nothing, so no placement ghost shows (a camera part holds
  // its character in a seat too).
  if (pCharacter == nullptr || pCharacter->isSeated() || pCharacter->isDowned() || getSeat() != nullptr) {
    if (g_rigworkVisualization != nullptr) {
      g_rigworkVisualization->hideShapePreview();
      g_rigworkVisualization->hideDragPreview();
      g_rigworkVisualization->setJointHighlight(false, {});
    }
  } else {
    m_construction.updateVisualization();
  }
  m_destruction.refreshBodyTransform();
  m_destruction.updateVisualization();
  // The build overlays (boxes, the face marker) show with the player's interface: hidden while the
  // player or a script hides it.
  if (g_rigworkVisualization != nullptr)
    g_rigworkVisualization->setOverlaysVisible(
        g_rigworkGameGuiServices == nullptr ||
        !(g_rigworkGameGuiServices->isHiddenByPlayer() || g_rigworkGameGuiServices->isHiddenByScript()));
}
void MyPlayer::postTick(uint32_t uTickCount) {
  if (std::shared_ptr<CharacterGraphics> pGraphics = getOwnGraphics()) pGraphics->postTick(uTickCount);
  // The frame's look deltas end with the frame, after the scripts of its logic task read them.
  m_dMouseDx = m_dMouseDy = 0.0;
}

namespace {
// A request flag set by input on another thread, taken (cleared) once seen. A plain read first:
// most frames carry no request, and an exchange is a locked bus operation every time.
bool takeRequest(std::atomic<bool>& bFlag) {
  return bFlag.load(std::memory_order_relaxed) && bFlag.exchange(false);
}
} // namespace

void MyPlayer::logicUpdate(float fDt) {
  const FrameLookups lookups(*this);
  int32_t iPhase = Construction::NoInput;
  if (takeRequest(m_bBuildPressed))
    iPhase = Construction::KeyPressed;
  else if (takeRequest(m_bBuildReleased))
    iPhase = Construction::KeyReleased;
  else if (m_bBuildDown.load())
    iPhase = Construction::KeyHeld;
  int32_t iRemovePhase = Destruction::NoInput;
  if (takeRequest(m_bRemovePressed))
    iRemovePhase = Destruction::Pressed;
  else if (takeRequest(m_bRemoveReleased))
    iRemovePhase = Destruction::Released;
  else if (m_bRemoveDown.load())
    iRemovePhase = Destruction::Held;

  // A rotation step goes to the current tool first; without one that takes it, the candidate turns.
  if (takeRequest(m_bRotateRequested)) {
    const bool bBackward = m_bRotateBackward.load();
    if (!(m_pEquippedTool && m_pEquippedTool->onToggle(bBackward))) {
      m_construction.rotate(!bBackward);
      if (g_rigworkAudioManager != nullptr)
        g_rigworkAudioManager->playEventAt("GUI Shape rotate", m_construction.getCandidateWorldPosition(),
                                           AudioRequest::kEveryWorld, Vec3(0.0f), false);
    }
  }
  if (takeRequest(m_bReloadRequested) && !(m_pEquippedTool && m_pEquippedTool->onReload()))
    queuePlayerCallback("client_onReload");
  // A tool of the tool manager held in the hands (a scripted one, the connect tool, the
  // sledgehammer, the paint tool) sees both buttons first, while it is still what the player holds:
  // one switched away from waits for the host's word only to be put away.
  ClientTool::EquippedUpdate held;
  const std::shared_ptr<Tool> pEquipped = m_pEquippedTool ? m_pEquippedTool->getTool() : nullptr;
  if (pEquipped && getHeldItem().uInstance == pEquipped->getId())
    held = m_pEquippedTool->onEquippedUpdate(iRemovePhase, iPhase, m_bForceBuild, fDt);
  const bool bToolTookOver = held.bTookOver;
  m_construction.update(bToolTookOver ? int32_t(Construction::NoInput) : iPhase, m_lookTarget, fDt);
  // A release seen in the same frame as its press goes in the next update.
  if (iPhase == Construction::KeyPressed && !m_bBuildDown.load()) m_bBuildReleased = true;

  std::shared_ptr<Character> pHold;
  m_destruction.m_bBuilderCharacter = isBuilderCharacter(characterFor(pHold));
  m_destruction.update(bToolTookOver || held.bSuppressDestruction ? int32_t(Destruction::NoInput)
                                                                  : iRemovePhase,
                       m_lookTarget, fDt);
  if (g_rigworkGameGuiServices != nullptr) {
    // Written while a removal is held; a script's progress (bv.gui.setProgressFraction) shows otherwise.
    if (m_destruction.getProgress() > 0.0f)
      g_rigworkGameGuiServices->setRemovalProgress(m_destruction.getProgress());
    g_rigworkGameGuiServices->setPlacementValid(m_construction.getValidity() == Construction::Valid);
  }
  if (iRemovePhase == Destruction::Pressed && !m_bRemoveDown.load()) m_bRemoveReleased = true;
  if (takeRequest(m_bCancelRequested)) queuePlayerCallback("client_onCancel");
  updateWindSound();
}

void MyPlayer::updateWindSound() {
  if (!m_pWindSound) return;
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  if (pCharacter == nullptr) return;
  const Vec3 velocity = pCharacter->m_velocity;
  m_pWindSound->set3DAttributes(pCharacter->getWorldPosition(), velocity, Vec3(0.0f, 1.0f, 0.0f),
                                Vec3(0.0f, 0.0f, 1.0f));
  m_pWindSound->setParameter("velocity", glm::length(velocity));
}

void MyPlayer::followCharacterView() {
  const std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) return;
  if (pCharacter->getId() != m_iSeenCharacterId) {
    m_iSeenCharacterId = pCharacter->getId();
    setView(pCharacter->m_fYaw, pCharacter->m_fPitch);
  } else if (isInputSwallowed()) {
    setView(pCharacter->m_fYaw, pCharacter->m_fPitch);
  }
  pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = float(m_dYaw);
  pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = float(m_dPitch);
}

bool MyPlayer::hasClientScript() const {
  const Player* pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->findPlayer(m_iPlayerId) : nullptr;
  return pPlayer != nullptr && pPlayer->m_iScriptRef > 0;
}

namespace {
// What the build logic holds: nothing while the hotbar slot holds a tool, or a part held as a tool
// that is not one of the tools every player carries ("autoTool"), which builds its part as it goes.
Uuid buildItem(const Uuid& item) {
  if (item == MyPlayer::kPaintToolItem || item == MyPlayer::kConnectToolItem ||
      (g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(item)))
    return Uuid();
  const Uuid tool = MyPlayer::toolTypeOf(item);
  if (tool != item && g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(tool) &&
      !g_rigworkToolManager->isAutoTool(tool))
    return Uuid();
  return item;
}
} // namespace

std::shared_ptr<PaintTool> MyPlayer::getPaintTool() const {
  const std::shared_ptr<Tool> pTool = g_rigworkToolManager != nullptr
                                          ? g_rigworkToolManager->findPlayerTool(kPaintToolItem, m_iPlayerId)
                                          : nullptr;
  return pTool ? std::dynamic_pointer_cast<PaintTool>(g_rigworkToolManager->getToolImplementation(pTool))
               : nullptr;
}

Uuid MyPlayer::getHotbarItem(int32_t iSlot) const {
  if (!RequestRules::limitedInventory()) return m_inventory.getUnlimitedHotbarItem(iSlot);
  if (iSlot < 0 || iSlot >= int32_t(Inventory::kHotbarRowSize)) return Uuid();
  return m_inventory.getHotbarItem(uint32_t(iSlot)).uuid;
}

void MyPlayer::followHotbarSlot() {
  // With the limited inventory the selected slot's item changes as the host moves, spends and
  // gives items: what gets built follows it.
  if (!RequestRules::limitedInventory()) return;
  const Uuid item = buildItem(getHotbarItem(getSelectedSlot()));
  if (item == m_construction.getItemUuid()) return;
  m_construction.setItem({item, -1, 1});
  m_bHeldItemChanged = true;
}

void MyPlayer::setHotbarItem(int32_t iSlot, const Uuid& uuid) {
  if (iSlot < 0 || iSlot >= int32_t(Inventory::kHotbarRowSize)) return;
  const bool bSelected = iSlot == getSelectedSlot();
  m_inventory.setUnlimitedHotbarItem(iSlot, uuid);
  if (!bSelected) return;
  m_construction.setItem({buildItem(uuid), -1, 1});
  // The host builds from what it last heard the player holds.
  m_bHeldItemChanged = true;
}

void MyPlayer::selectHotbarSlot(int32_t iSlot) {
  if (iSlot < 0 || iSlot >= int32_t(Inventory::kHotbarRowSize)) return;
  m_inventory.setRequestedSlot(uint32_t(iSlot));
  m_construction.setItem({buildItem(getHotbarItem(iSlot)), -1, 1});
  m_bHeldItemChanged = true;
}

bool MyPlayer::selectHotbarRow(int32_t iRow) {
  if (iRow < 0 || iRow >= int32_t(Inventory::kHotbarRowCount) ||
      uint32_t(iRow) == m_inventory.getRequestedHotbarRow())
    return false;
  if (!m_inventory.setHotbarRow(uint32_t(iRow))) return false;
  m_construction.setItem({buildItem(getHotbarItem(getSelectedSlot())), -1, 1});
  m_bHeldItemChanged = true;
  cancelActions();
  return true;
}

void MyPlayer::updateHeldItem() {
  // The host learns what the player holds (and builds with) whenever that differs from what it
  // last heard, for a new character, and again after each build has spent it. Whatever changed it
  // (a key, a window's drag, a script, the host making the player's tool) is seen here.
  const int32_t iCharacterId = getCharacterId();
  // A tumbling or downed character drops what it holds, forced tool and all, once.
  std::shared_ptr<Character> pHold;
  if (const Character* pCharacter = characterFor(pHold);
      pCharacter != nullptr && (pCharacter->isTumbling() || pCharacter->isDowned())) {
    if (!m_sentHeldItem.uuid.isNil() || m_sentHeldItem.uInstance != 0xFFFFFFFFu) reportHeldItem({});
    m_pForcedTool.reset();
    return;
  }
  const HeldItem held = getHeldItem();
  const bool bChanged = held.uuid != m_sentHeldItem.uuid || held.uInstance != m_sentHeldItem.uInstance;
  if (bChanged || iCharacterId != m_iSentCharacterId || m_bHeldItemChanged.load()) reportHeldItem(held);
}

void MyPlayer::reportHeldItem(const HeldItem& held) {
  const int32_t iCharacterId = getCharacterId();
  if (iCharacterId < 0 || g_rigworkClient2ServerEvents == nullptr) return;
  HeldItemRecord record;
  record.uCharacterId = uint32_t(iCharacterId);
  record.item = held.uuid;
  record.uInstanceValue = held.uInstance;
  g_rigworkClient2ServerEvents->pushHeldItem(record);
  m_sentHeldItem = held;
  m_iSentCharacterId = iCharacterId;
  // A plain item (no tool) is what the host may keep a copy of in the hands' slot; a tool or the
  // hands' own tool leaves the copy of the item before until the host takes it away.
  const bool bTool = held.uInstance != 0xFFFFFFFFu ||
                     (g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(held.uuid));
  if (!bTool && !held.uuid.isNil()) m_inventory.setReportedItem(held.uuid);
  m_bHeldItemChanged = false;
}

void MyPlayer::setView(float fYaw, float fPitch) {
  // The angles are taken as given: a character looking straight up (a script's direction, a seat
  // re-based onto the vertical) is looked along exactly; only the mouse look stops short of the pole.
  // Angles that are not numbers (a script's vector of NaNs) would leave the camera nowhere: kept out.
  if (!std::isfinite(fYaw) || !std::isfinite(fPitch)) return;
  m_dYaw = double(fYaw);
  m_dPitch = double(fPitch);
}

std::shared_ptr<ControllerBase> MyPlayer::getSeat() const {
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  return pCharacter ? pCharacter->getLockingInteractable() : nullptr;
}

bool MyPlayer::giveSeatedAction(int iAction, bool bRelease) const {
  if (iAction <= 0) return false;
  if (std::shared_ptr<ControllerBase> pSeat = getSeat())
    return bRelease ? pSeat->onActionRelease(uint32_t(iAction)) : pSeat->onAction(uint32_t(iAction));
  // Seated on a kinematic harvestable: its script hears the action.
  std::shared_ptr<Character> pCharacter = getCharacter();
  std::shared_ptr<Harvestable> pHarvestable =
      pCharacter && pCharacter->getLockingHarvestableId() > 0 && g_rigworkHarvestableManager != nullptr
          ? g_rigworkHarvestableManager->getHarvestable(pCharacter->getLockingHarvestableId())
          : nullptr;
  if (!pHarvestable) return false;
  return bRelease ? pHarvestable->onActionReleased(iAction) : pHarvestable->onActionPressed(iAction);
}

bool MyPlayer::onKeyPressed(const InputEvent& event) {
  const int iAction = g_rigworkKeyBindings != nullptr
                          ? g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers)
                          : 0;
  if (swallowLocked(iAction)) return true;
  if (g_rigworkKeyBindings != nullptr &&
      giveSeatedAction(g_rigworkKeyBindings->getSeatedKeyAction(event.key.iVirtualKey, event.key.iModifiers),
                       false))
    return true;
  return onActionPressed(iAction);
}

bool MyPlayer::onKeyReleased(const InputEvent& event) {
  if (g_rigworkKeyBindings == nullptr) return false;
  if (giveSeatedAction(g_rigworkKeyBindings->getSeatedKeyAction(event.key.iVirtualKey, event.key.iModifiers),
                       true))
    return true;
  return onActionReleased(g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers));
}

bool MyPlayer::onMousePressed(const InputEvent& event) {
  const int iAction =
      g_rigworkKeyBindings != nullptr
          ? g_rigworkKeyBindings->getMouseButtonAction(event.button.iButton, event.button.iModifiers)
          : (event.button.iButton == MouseButton::Left ? KeyBindings::kActionCreate : 0);
  if (swallowLocked(iAction)) return true;
  if (g_rigworkKeyBindings != nullptr && giveSeatedAction(g_rigworkKeyBindings->getSeatedMouseButtonAction(
                                                              event.button.iButton, event.button.iModifiers),
                                                          false))
    return true;
  return onActionPressed(iAction);
}

bool MyPlayer::onMouseReleased(const InputEvent& event) {
  if (g_rigworkKeyBindings != nullptr && giveSeatedAction(g_rigworkKeyBindings->getSeatedMouseButtonAction(
                                                              event.button.iButton, event.button.iModifiers),
                                                          true))
    return true;
  const int iAction =
      g_rigworkKeyBindings != nullptr
          ? g_rigworkKeyBindings->getMouseButtonAction(event.button.iButton, event.button.iModifiers)
          : (event.button.iButton == MouseButton::Left ? KeyBindings::kActionCreate : 0);
  return onActionReleased(iAction);
}

bool MyPlayer::onMouseWheel(const InputEvent& event) {
  const int iDirection = event.wheel.iDelta > 0 ? 1 : event.wheel.iDelta < 0 ? -1 : 0;
  if (iDirection == 0) return false;
  const int iAction = g_rigworkKeyBindings != nullptr
                          ? g_rigworkKeyBindings->getScrollAction(iDirection, event.wheel.iModifiers)
                          : 0;
  if (swallowLocked(iAction)) return true;
  // A notch is a press and a release of the seat's action.
  if (g_rigworkKeyBindings != nullptr) {
    const int iSeated = g_rigworkKeyBindings->getSeatedScrollAction(iDirection, event.wheel.iModifiers);
    if (giveSeatedAction(iSeated, false)) {
      giveSeatedAction(iSeated, true);
      return true;
    }
  }
  return onActionPressed(iAction);
}

void MyPlayer::cancelActions(bool bKeepUse) {
  m_bBuildDown = m_bBuildPressed = m_bBuildReleased = false;
  m_bRemoveDown = m_bRemovePressed = m_bRemoveReleased = false;
  if (m_iTinkerState != kButtonIdle) m_iTinkerState = kButtonReleased;
  m_bTinkerReleaseLate = false;
  if (bKeepUse) return;
  if (m_iUseState != kButtonIdle) m_iUseState = kButtonReleased;
  m_bUseReleaseLate = false;
}

void MyPlayer::requestHotbarSlot(int32_t iSlot) {
  if (iSlot < 0 || iSlot >= int32_t(Inventory::kHotbarRowSize) || iSlot == getSelectedSlot()) return;
  selectHotbarSlot(iSlot);
  cancelActions();
}

void MyPlayer::openLogbook() {
  const uint32_t uGameMode = g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getGameMode() : 0;
  if (uGameMode != EGameMode::Survival &&
      g_rigworkCustomGameSettings.kindFor(uGameMode) != uint32_t(BuiltInContent::Survival))
    return;
  if (!getCharacter() || m_inventory.isCarrying()) return;
  const std::shared_ptr<Tool> pTool = g_rigworkToolManager != nullptr
                                          ? g_rigworkToolManager->findPlayerTool(UidLogbookTool, m_iPlayerId)
                                          : nullptr;
  if (!pTool) {
    RW_LOG_ERROR("MyPlayer:", __LINE__, " Failed to find logbook tool");
    return;
  }
  if (g_rigworkGameGuiServices != nullptr) g_rigworkGameGuiServices->closeActiveGui();
  forceTool(pTool);
  if (getSeat() != nullptr)
    if (const std::shared_ptr<ClientTool> pImplementation =
            std::dynamic_pointer_cast<ClientTool>(pTool->getToolImplementation()))
      pImplementation->equipWhileSeated();
}

void MyPlayer::requestReset() const {
  const uint32_t uGameMode = g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getGameMode() : 0;
  if (uGameMode != EGameMode::Challenge && uGameMode != EGameMode::ChallengeBuilder) return;
  if (!RequestRules::limitedInventory()) return;
  // The game script hears it only on the host, and only when its class has "server_onReset".
  if (GameScript* pGameScript = SharedCore::getGameScript()) pGameScript->onReset();
}

bool MyPlayer::onActionPressed(int iAction) {
  using K = KeyBindings;
  const bool bSeated = getSeat() != nullptr;
  switch (iAction) {
  case K::kActionAttack:
    m_bRemoveDown = true;
    m_bRemovePressed = true;
    return true;
  case K::kActionCreate:
    m_bBuildDown = true;
    m_bBuildPressed = true;
    return true;
  case K::kActionUse:
    pressButton(m_iUseState);
    return true;
  case K::kActionTinker:
    pressButton(m_iTinkerState);
    return true;
  case K::kActionCancel:
    // Only a build or a removal under way takes Cancel; else it is left to others.
    if (!m_bBuildDown.load() && !m_bBuildPressed.load() && !m_bRemoveDown.load() && !m_bRemovePressed.load())
      return false;
    cancelActions();
    return true;
  case K::kActionForward:
  case K::kActionBackward:
  case K::kActionStrafeLeft:
  case K::kActionStrafeRight:
    Viewer::onKeyPressed(iAction);
    return true;
  case K::kActionJump:
    m_input.uFlags |= kInputJump;
    return true;
  case K::kActionCrawl:
    if (!getCharacter()) return true;
    // Seated, Crawl steps the vehicle camera through its modes and names the new one.
    if (bSeated) {
      cycleVehicleCameraMode();
      if (g_rigworkInGameGuiManagerInterface != nullptr)
        g_rigworkInGameGuiManagerInterface->displayAlertText(getCurrentVehicleCameraModeName(), 2.0f);
    } else {
      m_input.uFlags |= kInputCrawl;
    }
    return true;
  case K::kActionSprint:
    m_bSprintHeld = true;
    return true;
  case K::kActionNextCreateRotation:
  case K::kActionPreviousCreateRotation:
    m_bRotateBackward = iAction == K::kActionPreviousCreateRotation;
    m_bRotateRequested = true;
    return true;
  case K::kActionNextMenuItem:
  case K::kActionPreviousMenuItem:
    // No wrap-around: past the ends nothing changes.
    if (!bSeated) requestHotbarSlot(getSelectedSlot() + (iAction == K::kActionNextMenuItem ? 1 : -1));
    return true;
  case K::kActionZoomIn:
  case K::kActionZoomOut: {
    int32_t& iZoom = bSeated ? m_iSeatedZoom : m_iFreeZoom;
    iZoom = std::clamp(iZoom + (iAction == K::kActionZoomOut ? 1 : -1), 0, 10);
    return true;
  }
  case K::kActionForceBuild:
    m_bForceBuild = true;
    return true;
  case K::kActionSelectHotbar1:
  case K::kActionSelectHotbar1 + 1:
  case K::kActionSelectHotbar1 + 2:
    if (!RequestRules::limitedInventory()) selectHotbarRow(iAction - K::kActionSelectHotbar1);
    return true;
  case K::kActionNextHotbar:
  case K::kActionPreviousHotbar: {
    // The keys go round the three rows.
    const int32_t iRows = int32_t(Inventory::kHotbarRowCount);
    if (!RequestRules::limitedInventory())
      selectHotbarRow(
          (int32_t(m_inventory.getHotbarRow()) + (iAction == K::kActionNextHotbar ? 1 : iRows - 1)) % iRows);
    return true;
  }
  case K::kActionLogbook:
    openLogbook();
    return true;
  case K::kActionStuck:
    return true;
  case K::kActionReset:
    requestReset();
    return true;
  case K::kActionReload:
    m_bReloadRequested = true;
    return true;
  case K::kActionLiftUp:
  case K::kActionLiftDown:
    // Held, the owned lift climbs or sinks a level at a time; the host hears of each change.
    if (std::shared_ptr<Lift> pLift = getOwnedLift())
      pLift->setOutgoingStep(iAction == K::kActionLiftUp ? 1 : -1);
    return true;
  default:
    break;
  }
  if (iAction >= K::kActionMenuItem0 && iAction <= K::kActionMenuItem0 + 9) {
    requestHotbarSlot(iAction - K::kActionMenuItem0);
    return true;
  }
  return false;
}

bool MyPlayer::isLockedToCamera() const {
  const std::shared_ptr<ControllerBase> pSeat = getSeat();
  return pSeat != nullptr && pSeat->getControllerType() == ControllerType_Camera;
}

bool MyPlayer::onActionReleased(int iAction) {
  using K = KeyBindings;
  // In a camera part the camera's frame owns the view; releases wait for the player to get out.
  if (isLockedToCamera()) return false;
  switch (iAction) {
  // A build or removal that was dropped (a window opened, Cancel) leaves its release to others.
  case K::kActionAttack:
    if (!m_bRemoveDown) return false;
    m_bRemoveDown = false;
    if (!m_bRemovePressed) m_bRemoveReleased = true;
    return true;
  case K::kActionCreate:
    if (!m_bBuildDown) return false;
    m_bBuildDown = false;
    if (!m_bBuildPressed) m_bBuildReleased = true;
    return true;
  case K::kActionUse:
    releaseButton(m_iUseState, m_bUseReleaseLate);
    return true;
  case K::kActionTinker:
    releaseButton(m_iTinkerState, m_bTinkerReleaseLate);
    return true;
  case K::kActionForward:
  case K::kActionBackward:
  case K::kActionStrafeLeft:
  case K::kActionStrafeRight:
    Viewer::onKeyReleased(iAction);
    return true;
  case K::kActionJump:
    m_input.uFlags &= uint8_t(~kInputJump);
    return true;
  case K::kActionCrawl:
    m_input.uFlags &= uint8_t(~kInputCrawl);
    return true;
  case K::kActionSprint:
    m_bSprintHeld = false;
    return true;
  case K::kActionForceBuild:
    m_bForceBuild = false;
    return true;
  case K::kActionLiftUp:
  case K::kActionLiftDown:
    if (std::shared_ptr<Lift> pLift = getOwnedLift()) pLift->setOutgoingStep(0);
    return true;
  default:
    return false;
  }
}

void MyPlayer::resetMovement() {
  releaseKeys();
  m_bSprintHeld = false;
  m_input.uFlags &= uint8_t(~(kInputJump | kInputCrawl | kInputSprint));
}

double MyPlayer::getLookSpeedFactor() const { return (m_input.uFlags & kInputSlowDown) != 0 ? 0.65 : 1.0; }

void MyPlayer::updateTickInput() {
  if (isInputSwallowed()) {
    cancelActions();
    resetMovement();
  }
  std::shared_ptr<Character> pHold;
  if (const Character* pCharacter = characterFor(pHold)) {
    // A tumbling character neither builds, removes nor walks; what it uses it keeps holding.
    if (pCharacter->isTumbling()) {
      cancelActions(true);
      resetMovement();
    }
    const int32_t x = int32_t(m_bStrafeRightHeld) - int32_t(m_bStrafeLeftHeld);
    const int32_t y = int32_t(m_bForwardHeld) - int32_t(m_bBackwardHeld);
    if (x != 0 || y != 0) {
      m_input.fMoveAngle = std::atan2(float(y), float(x));
      m_input.uFlags |= kInputMoving;
    } else {
      m_input.uFlags &= uint8_t(~kInputMoving);
    }
    // Sprinting needs the key, moving, and a tool that lets it; an ordinary character sprints only
    // within 45 degrees of straight ahead, the builder any way it moves.
    const float fAngle = m_input.fMoveAngle;
    const bool bAhead = fAngle >= 0.78539807f && fAngle <= 2.3561945f;
    const bool bSprint = m_bSprintHeld && (m_input.uFlags & kInputMoving) != 0 && !m_bBlockSprinting &&
                         !(m_pEquippedTool && m_pEquippedTool->blocksSprint()) &&
                         (bAhead || isBuilderCharacter(pCharacter));
    m_input.uFlags =
        bSprint ? uint8_t(m_input.uFlags | kInputSprint) : uint8_t(m_input.uFlags & ~kInputSprint);
    // A held tool whose script asks for it slows the character to its aiming speed.
    const std::shared_ptr<Tool> pHeld =
        !pCharacter->m_uidHeldItem.isNil() && g_rigworkToolManager != nullptr
            ? g_rigworkToolManager->getTool(pCharacter->m_uidHeldItem, pCharacter->m_iHeldItemValue)
            : nullptr;
    m_input.uFlags = pHeld && pHeld->isMovementSlowDown() ? uint8_t(m_input.uFlags | kInputSlowDown)
                                                          : uint8_t(m_input.uFlags & ~kInputSlowDown);
  }
  m_input.fYaw = float(m_dYaw);
  m_input.fPitch = float(m_dPitch);
}

bool MyPlayer::onMouseMoved(const InputEvent& event) {
  // In a camera part the mouse turns the camera's view, which follows this view.
  if (isInputSwallowed()) return false;
  m_dMouseDx += double(event.move.iDx);
  m_dMouseDy += double(event.move.iDy);
  return Viewer::onMouseMoved(event.move.iDx, event.move.iDy);
}

float MyPlayer::getLookRadiansPerCount() const {
  float fSpeed = 1.0f;
  if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getFloat("MouseSpeed", fSpeed))
    fSpeed = 1.0f;
  return float(kRadiansPerCount * double(fSpeed) * getLookSensitivity());
}

namespace {
thread_local const void* t_pFrameLookups = nullptr;
} // namespace

MyPlayer::FrameLookups::FrameLookups(const MyPlayer& player)
    : m_pOwner(&player), m_iCharacterId(player.lookUpCharacterId()),
      m_pOuter(static_cast<const FrameLookups*>(t_pFrameLookups)) {
  if (g_rigworkCharacterManager != nullptr)
    m_pCharacter = g_rigworkCharacterManager->getCharacter(m_iCharacterId);
  t_pFrameLookups = this;
}

MyPlayer::FrameLookups::~FrameLookups() { t_pFrameLookups = m_pOuter; }

const MyPlayer::FrameLookups* MyPlayer::FrameLookups::of(const MyPlayer& player) {
  const FrameLookups* pLookups = static_cast<const FrameLookups*>(t_pFrameLookups);
  return pLookups != nullptr && pLookups->m_pOwner == &player ? pLookups : nullptr;
}

int32_t MyPlayer::lookUpCharacterId() const {
  if (g_rigworkPlayerManager == nullptr) return -1;
  const Player* pPlayer = g_rigworkPlayerManager->findPlayer(m_iPlayerId);
  return pPlayer != nullptr ? pPlayer->m_iCharacterId : -1;
}

int32_t MyPlayer::getCharacterId() const {
  if (const FrameLookups* pLookups = FrameLookups::of(*this)) return pLookups->m_iCharacterId;
  return lookUpCharacterId();
}

Vec3 MyPlayer::getPosition() const {
  std::shared_ptr<Character> pCharacter = getCharacter();
  return pCharacter ? pCharacter->getWorldPosition() : Vec3(0.0f);
}

Vec3 MyPlayer::getUpDirection() const {
  return glm::cross(Vec3(std::cos(getYaw()), std::sin(getYaw()), 0.0f), getViewDirection());
}

Vec3 MyPlayer::getViewDirection() const {
  const float fYaw = getYaw(), fPitch = getPitch();
  return Vec3(-std::sin(fYaw) * std::cos(fPitch), std::cos(fYaw) * std::cos(fPitch), std::sin(fPitch));
}

RaycastResult MyPlayer::raycast() const {
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = characterFor(pHold);
  const uint16_t uWorldId = pCharacter ? pCharacter->getWorldId() : uint16_t(1);
  return raycast(getEyePosition(), getLookDirection() * kInteractionRange, uWorldId, pCharacter);
}

RaycastResult MyPlayer::raycast(const Vec3& origin, const Vec3& direction, uint16_t uWorldId,
                                const Character* pIgnored) {
  RaycastResult result;
  // The ray itself, hit or not: a tool strikes along it.
  result.originWorld = btVector3(origin.x, origin.y, origin.z);
  result.directionWorld = btVector3(direction.x, direction.y, direction.z);
  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  PhysicsBase* pPhysics = pWorld ? pWorld->m_pPhysics.get() : nullptr;
  if (pPhysics == nullptr) return result;
  // The character stands in the drawn world as two objects (its body parts and its capsule).
  std::array<const btCollisionObject*, 2> arrIgnore{nullptr, nullptr};
  if (pIgnored != nullptr)
    if (const std::shared_ptr<CharacterPhysicsProxy>& pProxy = pIgnored->getPhysicsProxy())
      arrIgnore = {pProxy->m_pInterpolatedRaycastCollisionObject,
                   pProxy->m_pInterpolatedRaycastCollisionObject2};
  // The client's own collision world holds what the shown world adds for this client alone.
  btCollisionWorld* pOwnWorld =
      g_rigworkPhysics != nullptr && g_rigworkPhysics->getPhysicsBase().get() == pPhysics
          ? g_rigworkPhysics->getCollisionWorld()
          : nullptr;
  Physics::rayTestIgnoring(pPhysics, pOwnWorld, origin, direction, arrIgnore, result);
  return result;
}
