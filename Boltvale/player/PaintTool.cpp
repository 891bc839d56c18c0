/*
 * Lets a player recolour blocks, parts, joints and characters, and strip colour again by sending
 * colour 0. Each equipped frame, step turns the button states and look target into either one
 * direct paint or a dragged box of block cells. The results go out as queued requests plus a
 * networked effect, which onPaintEffect turns into sound and smoke on receiving machines. render
 * refreshes the matrices of the selected bodies, and tick draws the boxes from them. The chosen
 * colour lives in the tool's network data, with a local copy that drives the fade on the model.
 */
#include "Boltvale/player/PaintTool.h"

#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/ToolRenderableLists.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/UuidConstants.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "effect/ParticleSystemManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ToolKindRegistration.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiInterface.h"
#include "network/PaintEffectRecord.h"
#include "network/RequestRecords.h"
#include "physics/PhysicsTypes.h"
#include "request/RequestRules.h"
#include "shape/ShapeManager.h"
#include "visualization/Visualization.h"

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

// Packed colours with red in the low byte and alpha in the high byte, as channels() unpacks them.
// No entry may be 0, because 0 means erase throughout this code. The index of an entry is also its
// swatch number in the picker, so reordering moves the swatches.
const std::array<uint32_t, 40> PaintTool::kPalette = {
    0xFFEEEEEEu, 0xFF71F0F5u, 0xFF6FF6CBu, 0xFF88FF68u, 0xFFEDED7Eu, 0xFFE36F4Cu, 0xFFF079AEu, 0xFFF07BEEu,
    0xFF6767F0u, 0xFF5CAFEEu, 0xFF7F7F7Fu, 0xFF13DBE2u, 0xFF00EAA0u, 0xFF53E719u, 0xFFE6E62Cu, 0xFFE23E0Au,
    0xFFED1475u, 0xFFD211CFu, 0xFF2525D0u, 0xFF007FDFu, 0xFF4A4A4Au, 0xFF007C81u, 0xFF077D57u, 0xFF31800Eu,
    0xFF878711u, 0xFF912E0Fu, 0xFFA60A50u, 0xFF740A72u, 0xFF00007Cu, 0xFF003B67u, 0xFF222222u, 0xFF003032u,
    0xFF005037u, 0xFF234006u, 0xFF44440Au, 0xFF5A1D0Au, 0xFF6C0835u, 0xFF530652u, 0xFF020256u, 0xFF002847u};

// Fields are state name, animation, next state, forced looping and blend time. The names are the
// strings passed to sendEvent and onAction, so renaming a row means changing those calls and the
// "idle_select" test in handlePrimary too.
const std::array<PaintTool::StateRow, 9> PaintTool::kStates = {{
    {"equip", "painttool_pickup", "idle", false, 0.2f},
    {"idle", "painttool_idle", "", true, 0.2f},
    {"idle_select", "painttool_idle_select", "", true, 0.2f},
    {"paint", "painttool_paint", "idle", false, 0.2f},
    {"erase", "painttool_erase", "idle", false, 0.2f},
    {"reload", "painttool_reload", "idle", false, 0.2f},
    {"open", "painttool_colorpick_idle", "", true, 0.2f},
    {"pick", "painttool_colorpick", "idle", false, 0.0f},
    {"unequip", "painttool_putdown", "", false, 0.2f},
}};

// Copied slot by slot into the third-person machine's movement array when the tool is equipped, so
// the position of a name decides which movement it serves.
const std::array<const char*, 14> PaintTool::kMovement = {
    "painttool_idle",       "painttool_idle_relaxed",  "painttool_run_fwd",       "painttool_run_bwd",
    "painttool_sprint",     "painttool_jump",          "painttool_jump_up",       "painttool_jump_down",
    "painttool_jump_land",  "painttool_jump_land_fwd", "painttool_jump_land_bwd", "painttool_crouch_idle",
    "painttool_crouch_fwd", "painttool_crouch_bwd"};

namespace {

// The same bit is tested in a body's restrictions and in a single shape's restriction flags.
constexpr uint8_t kPaintRestriction = 0x04;
constexpr float kBlend = 0.2f;
// Button states as the handlers receive them; 0 means the button is not in use. A press tries a
// direct paint or opens a box, held stretches the box and released commits it.
constexpr int32_t kPressed = 1, kHeld = 2, kReleased = 3;
// The effect an erased character plays (its name's hash).
constexpr uint64_t kCharacterEraseEffect = 0x783B1EDDB2C98B8Eull;

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// Finds the child shape a ray hit. The result is null for a target that is not a body, a body that
// is no longer known, or a child index past the end of the body's present shapes, so callers need
// only test the pointer.
std::shared_ptr<ChildShape> aimedShape(const RaycastResult& target) {
  if (!target.valid || target.type != PhysicsProxyType::Body || g_rigworkCreationManager == nullptr)
    return nullptr;
  if (!g_rigworkCreationManager->getBody(int32_t(target.objectId))) return nullptr;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(target.objectId));
  return target.childIndex < vecShapes.size() ? vecShapes[target.childIndex] : nullptr;
}

bool isBlock(const ChildShape& shape) {
  // Without a shape manager nothing counts as a block, so no box selection can start.
  return g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(shape.getUuid());
}

// Where the body is drawn; the identity while it has no proxy.
btTransform bodyMatrix(int32_t iBodyId) {
  if (g_rigworkCreationManager == nullptr) return btTransform::getIdentity();
  const std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(iBodyId);
  return pProxy ? pProxy->computeBodyWorldMatrix() : btTransform::getIdentity();
}

// Rounds towards minus infinity, which a plain cast does not: -0.5 becomes cell -1, where a cast
// would give 0 and merge the cells on both sides of the origin.
int32_t floorToInt(float f) { return int32_t(std::floor(f)); }

// Splits a packed colour into components from 0 to 1. For 0xFF13DBE2 red is 0xE2 / 255, about
// 0.89, green is 0xDB / 255, about 0.86, blue is 0x13 / 255, about 0.07, and alpha is 1.
Vec4 channels(uint32_t uColor) {
  return Vec4(float(uColor & 0xFFu) / 255.0f, float((uColor >> 8) & 0xFFu) / 255.0f,
              float((uColor >> 16) & 0xFFu) / 255.0f, float((uColor >> 24) & 0xFFu) / 255.0f);
}

Quat rotationOf(const btTransform& matrix) {
  const btQuaternion q = matrix.getRotation();
  // Quat takes w first, while Bullet's own constructor takes it last.
  return Quat(q.w(), q.x(), q.y(), q.z());
}

// A box of cells of a body (low corner, size) as the visualisation draws it.
Visualization::ToolBoxState cellBox(bool bShown, const Vec3i& low, const Vec3i& size,
                                    const btTransform& matrix) {
  Visualization::ToolBoxState box;
  box.bShown = bShown;
  box.size = size;
  box.rotation = rotationOf(matrix);
  // A cell is a quarter of a unit wide, and the box is placed by its centre. Low corner (4, 0, 0)
  // with size (2, 1, 1) has its centre at cell position (5, 0.5, 0.5), which is (1.25, 0.125,
  // 0.125) in the body's space before the matrix is applied.
  box.position = toVec3(matrix * toBt((Vec3(low) + Vec3(size) * 0.5f) * 0.25f));
  return box;
}

void writeBox(uint32_t uSlot, const Visualization::ToolBoxState& box) {
  if (g_rigworkVisualization != nullptr) g_rigworkVisualization->setToolBox(uSlot, box);
}
void hideBox(uint32_t uSlot) { writeBox(uSlot, Visualization::ToolBoxState()); }

// The body's restriction bits forbid painting while the rules are on.
bool bodyForbidsPaint(int32_t iBodyId) {
  // An id below 1 names no body and forbids nothing; the same answer is given for a body that
  // cannot be found.
  if (iBodyId < 1 || g_rigworkCreationManager == nullptr || !RequestRules::restrictionsOn()) return false;
  const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
  return pBody && (pBody->m_uRestrictions & kPaintRestriction) != 0;
}

// The games in which paint is spent from the inventory.
bool spendsPaint() {
  // Both the limited inventory rule and a fitting game mode are needed. A custom game counts when
  // its settings give kind 3 for the mode.
  if (!RequestRules::limitedInventory() || g_rigworkShapeManager == nullptr) return false;
  const uint32_t uMode = g_rigworkShapeManager->getGameMode();
  return uMode == EGameMode::Survival ||
         (uMode == EGameMode::Custom && g_rigworkCustomGameSettings.kindFor(uMode) == 3);
}

} // namespace

void PaintToolNetworkData::write(BitStream& stream) const { stream.Write<uint32_t>(m_uColor); }

void PaintToolNetworkData::read(BitStream& stream) {
  // A stream too short to hold a colour leaves the present one in place, and an unchanged colour
  // does not call back, so it does not restart the fade.
  uint32_t uColor = 0;
  // A pick not yet sent to the host outranks an older colour coming back from it.
  if (!stream.Read<uint32_t>(uColor) || uColor == m_uColor || isDirty()) return;
  m_uColor = uColor;
  if (m_onChanged) m_onChanged(uColor);
}

// The drag may run either way along each axis, so the corners are sorted here. Both end cells
// belong to the box: from (3, 2, 0) to (1, 2, 0) the low corner is (1, 2, 0) and the size (3, 1,
// 1).
Vec3i PaintTool::BlockSelection::low() const {
  return Vec3i(std::min(startCell.x, endCell.x), std::min(startCell.y, endCell.y),
               std::min(startCell.z, endCell.z));
}

Vec3i PaintTool::BlockSelection::size() const {
  return Vec3i(1 + std::abs(endCell.x - startCell.x), 1 + std::abs(endCell.y - startCell.y),
               1 + std::abs(endCell.z - startCell.z));
}

PaintTool::~PaintTool() {
  m_pColorPicker.reset();
  // The tool may outlive this implementation: its data no longer calls back here.
  if (PaintToolNetworkData* pData = networkData()) pData->setChangeCallback(nullptr);
}

PaintToolNetworkData* PaintTool::networkData() const {
  // Looked up through the tool each time: the data is the tool's and goes with it.
  const std::shared_ptr<Tool> pTool = getTool();
  return pTool ? dynamic_cast<PaintToolNetworkData*>(pTool->getNetworkData()) : nullptr;
}

void PaintTool::initialize(const std::shared_ptr<Tool>& pTool) {
  ClientTool::initialize(pTool);
  PaintToolNetworkData* pData = networkData();
  if (pData == nullptr) {
    RW_ASSERT_TEXT("networkData != nullptr");
    return;
  }
  // The callback holds a bare pointer to this object, which is why the destructor has to clear it.
  pData->setChangeCallback([this](uint32_t uColor) { onNetworkDataChanged(uColor); });
  m_uCurrentColor = m_uFadeFrom = m_uFadeTo = pData->getColor();
  // Any fade time from 0.75 upwards shows the target colour in full, so a new tool starts without
  // a fade.
  m_fFadeTime = 1.0f;
}

void PaintTool::onNetworkDataChanged(uint32_t uColor) {
  // The old colour has to be saved as the start of the fade before m_uCurrentColor is overwritten
  // below.
  m_uFadeFrom = m_uCurrentColor;
  m_uFadeTo = uColor;
  m_fFadeTime = 0.0f;
  m_uCurrentColor = uColor;
}

// The network data decides; the local copy answers only while there is no tool or no data of the
// right type.
uint32_t PaintTool::getColor() const {
  const PaintToolNetworkData* pData = networkData();
  return pData != nullptr ? pData->getColor() : m_uCurrentColor;
}

// Takes the colour at once: both ends of the fade are set to it. The data is marked dirty only on
// a real change, and while it is dirty, incoming colours are ignored by
// PaintToolNetworkData::read.
void PaintTool::setColor(uint32_t uColor) {
  if (PaintToolNetworkData* pData = networkData(); pData != nullptr && pData->getColor() != uColor) {
    pData->setColor(uColor);
    pData->setDirty();
  }
  m_uCurrentColor = m_uFadeFrom = m_uFadeTo = uColor;
  m_fFadeTime = 1.0f;
}

Vec4 PaintTool::getDisplayColor() const {
  // The old colour holds until 0.3 on the fade clock and the new one is complete at 0.75, since
  // 2.2222223 is 1 / 0.45. At 0.525, t is 0.5 and the smooth curve below also gives 0.5, an even
  // mix.
  const float t = std::clamp((m_fFadeTime - 0.3f) * 2.2222223f, 0.0f, 1.0f);
  const float s = 3.0f * t * t - 2.0f * t * t * t;
  return channels(m_uFadeFrom) * (1.0f - s) + channels(m_uFadeTo) * s;
}

bool PaintTool::isLocal() const {
  return getTool() != nullptr && g_rigworkMyPlayer != nullptr && isLocalPlayerTool();
}

Client2ServerEvents* PaintTool::queues() const {
  // A queue set on this object takes precedence over the global one. Either may be null, so the
  // paint methods test the result.
  return m_pQueues != nullptr ? m_pQueues : g_rigworkClient2ServerEvents;
}

void PaintTool::tick(float fDt) {
  const Vec4 colour = getDisplayColor();
  if (isLocal() && isActive()) {
    updatePaintSelectionBoxes();
    updateEraseSelectionBox();
    setFpColor(colour);
    if (m_bHoverValid) {
      writeBox(Visualization::HoverBox, cellBox(true, m_hoverCell, Vec3i(1, 1, 1), m_hoverBodyMatrix));
    } else {
      hideBox(Visualization::HoverBox);
    }
  }
  // Only while the owner holds this tool: its item slots then carry this tool's models.
  if (isHeldByOwnerCharacter()) setTpColor(colour);
  // Advanced after the colour was computed, so the first tick after a pick still shows the fade at
  // its start.
  m_fFadeTime += fDt;
}

void PaintTool::update(float fDt) {
  // Models owed to the character and lengths of states made before their animations loaded.
  catchUpLoadedAnimations(true);
  updateFpAnimations(fDt);
  updateTpAnimations(fDt);
}

void PaintTool::render() {
  // A tool that is not active drops its selections, so a box begun earlier cannot be committed
  // when the tool becomes active again.
  if (!isActive()) {
    m_paint = {};
    m_erase = {};
    m_bHoverValid = false;
    return;
  }
  // A body can move while a box is being dragged over it. The matrix is fetched again here, and
  // both the drawn box and the ray test in drag use it.
  if (m_paint.isActive()) m_paintBodyMatrix = bodyMatrix(m_paint.iBodyId);
  if (m_erase.isActive()) m_eraseBodyMatrix = bodyMatrix(m_erase.iBodyId);
  // The hover box gives way while either selection is open, so one cell is not outlined inside a
  // larger box.
  m_bHoverValid = !m_paint.isActive() && !m_erase.isActive() && m_iHoverBodyId >= 1;
  if (m_bHoverValid) m_hoverBodyMatrix = bodyMatrix(m_iHoverBodyId);
}

void PaintTool::buildStates(ToolAnimationMachine& machine, bool bFirstPerson) const {
  // Removes every state, including ones added outside the table. The first-person sprint sequence
  // must therefore be added after this method has run.
  machine.m_mapStates.clear();
  for (const StateRow& row : kStates) {
    ToolAnimationState state =
        bFirstPerson ? makeFpAnimationState(row.szAnimation) : makeTpAnimationState(row.szAnimation);
    // The name is stored even when the animation has not been loaded yet, so that the state can be
    // given its length later.
    state.sAnimation = row.szAnimation;
    state.sNext = row.szNext;
    state.fBlendTime = row.fBlendTime;
    // The table can only switch looping on; a false entry leaves whatever the loaded animation
    // set.
    if (row.bAlwaysLooping) state.bLooping = true;
    // The pick-up starts at full weight: nothing is blended in from before the tool was held.
    if (std::string(row.szName) == "equip") state.fWeight = 1.0f;
    machine.m_mapStates[row.szName] = state;
  }
}

void PaintTool::playAtOwner(const char* szEvent) const {
  if (g_rigworkAudioManager == nullptr) return;
  const std::shared_ptr<Character> pOwner = ownerCharacter();
  if (!pOwner) return;
  g_rigworkAudioManager->playEventAt(szEvent, pOwner->getWorldPosition(), pOwner->getWorldId(), Vec3(0.0f),
                                     false);
}

void PaintTool::playFlat(const char* szEvent) {
  if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->playEvent(szEvent, AudioRequest::kEveryWorld);
}

bool PaintTool::onAction(const std::string& sName, bool bFromServer) {
  ClientTool::onAction(sName, bFromServer);
  const bool bLocal = isLocal();
  // The third-person states are built again at every equip, while the first-person states are
  // built once and kept behind m_bFpAnimationsReady.
  if (sName == "equip") {
    giveTpRenderables(g_paintToolRenderables.thirdPerson(isLocalBuilderBot()));
    ToolAnimationMachine& tp = getTpMachine();
    buildStates(tp, false);
    for (size_t i = 0; i < kMovement.size(); ++i)
      tp.m_arrMovement[i] = kMovement[i];
    if (bLocal) {
      // The builder bot holds the ordinary first-person tool too.
      setFpRenderables(g_paintToolRenderables.firstPerson(false));
      if (!m_bFpAnimationsReady) {
        m_bFpAnimationsReady = true;
        ToolAnimationMachine& fp = getFpMachine();
        buildStates(fp, true);
        fp.addFpSequence("sprint_into", "sprint_idle", "sprint_exit", "painttool_sprint_into",
                         "painttool_sprint_idle", "painttool_sprint_exit");
        // The sequence leaves a take not loaded yet unnamed; named, it takes its length once it is.
        for (const char* szState : {"sprint_into", "sprint_idle", "sprint_exit"})
          if (ToolAnimationState& state = fp.m_mapStates[szState]; state.sAnimation.empty())
            state.sAnimation = std::string("painttool_") + szState;
        fp.m_mapStates["sprint_exit"].fBlendTime = kBlend;
      }
    }
    // The equip and unequip sounds belong to the action that arrives from the server; the same
    // action without that flag plays no sound here.
    if (bFromServer) playAtOwner("PaintTool - Equip");
  } else if (sName == "unequip") {
    if (bFromServer) playAtOwner("PaintTool - Unequip");
    updatePaintSelectionBoxes();
    updateEraseSelectionBox();
  }
  getTpMachine().setState(sName, kBlend);
  // From here on only the local player's first-person view is concerned. Other players' tools have
  // had their third-person state set and are done.
  if (!bLocal) return false;
  ToolAnimationMachine& fp = getFpMachine();
  if (sName == "sprint_into")
    fp.switchReversing("sprint_into", "sprint_exit", kBlend);
  else if (sName == "sprint_exit")
    fp.switchReversing("sprint_exit", "sprint_into", kBlend);
  else if (sName == "equip")
    fp.switchReversing("equip", "unequip", 0.0f);
  else if (sName == "unequip")
    fp.switchReversing("unequip", "equip", 0.0f);
  else
    fp.setState(sName, sName == "pick" ? 0.0f : kBlend);
  return false;
}

ClientTool::EquippedUpdate PaintTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                                       bool /*bForceBuild*/, float /*fDt*/) {
  static const RaycastResult s_none;
  // Has to be set before step runs, because drag picks the reach of the box from it.
  m_bBuilder = isLocalBuilderBot();
  return step(iSecondaryState, iPrimaryState,
              g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getLookTarget() : s_none);
}

// Runs one frame of input. The primary button is served first, and a handler that returns true
// ends the frame, so the erase handler and the hover update run only when nothing before them used
// the input.
ClientTool::EquippedUpdate PaintTool::step(int32_t iSecondaryState, int32_t iPrimaryState,
                                           const RaycastResult& lookTarget) {
  EquippedUpdate result;
  result.bTookOver = true;
  result.bSuppressDestruction = true;
  if (getTool() != nullptr) updateSprintState();
  // Both buttons at once cancel both.
  const bool bBoth = iPrimaryState != 0 && iSecondaryState != 0;
  // With both states set to 0 the handlers fall through to their ends, where each clears its
  // selection. Pressing the second button thus abandons an open box without painting it.
  m_iPaintState = bBoth ? 0 : iPrimaryState;
  m_iEraseState = bBoth ? 0 : iSecondaryState;
  if (handlePrimary(m_iPaintState, lookTarget)) return result;
  if (handleSecondary(m_iEraseState, lookTarget)) return result;
  updateHover(lookTarget);
  return result;
}

void PaintTool::updateHover(const RaycastResult& target) {
  if (target.valid && target.type == PhysicsProxyType::Body) {
    const std::shared_ptr<ChildShape> pShape = aimedShape(target);
    // Only block cells get a hover box. Parts, and shapes whose own flags forbid paint, fall
    // through and clear the hovered body.
    if (pShape && (pShape->getRestrictionFlags() & kPaintRestriction) == 0 && isBlock(*pShape)) {
      m_iHoverBodyId = int32_t(target.objectId);
      m_hoverCell = hitCell(toVec3(target.pointLocal), toVec3(target.normalLocal));
      return;
    }
  }
  // Anything else, a character too, shows no box: a block's box from before does not stay.
  m_iHoverBodyId = -1;
}

// Returns true while the button is being used. A press first tries paintSingle, which refuses
// blocks, and then startSelection, which accepts only blocks. Whatever does not return true
// reaches the end, where the selection is dropped and the selecting pose is left.
bool PaintTool::handlePrimary(int32_t iState, const RaycastResult& target) {
  const uint32_t uColor = getColor();
  if (iState == kPressed) {
    if (paintSingle(uColor, target)) {
      sendEvent("paint");
      return true;
    }
    if (startSelection(m_paint, m_paintBodyMatrix, target)) {
      sendEvent("idle_select");
      return true;
    }
  } else if ((iState == kHeld || iState == kReleased) && m_paint.isActive()) {
    // The selection is stretched once more on the release frame before it is painted. If the ray
    // misses the plane at that moment, the box is dropped and nothing is painted.
    if (drag(m_paint, m_paintBodyMatrix, target)) {
      if (iState == kReleased) {
        // When paintArea refuses, for instance for lack of paint, no "paint" event is sent. The
        // "idle_select" pose then ends on a later step, through the fall-through below.
        if (paintArea(m_paint, uColor)) sendEvent("paint");
        m_paint = {};
      }
      return true;
    }
  }
  if (getFpMachine().m_sCurrent == "idle_select") sendEvent("idle");
  m_paint = {};
  return false;
}

// Follows the same course as the primary button with colour 0, which skips the paint supply check.
// It has no selecting pose, so there is nothing to leave at the end.
bool PaintTool::handleSecondary(int32_t iState, const RaycastResult& target) {
  if (iState == kPressed) {
    if (paintSingle(0, target)) {
      sendEvent("erase");
      return true;
    }
    if (startSelection(m_erase, m_eraseBodyMatrix, target)) return true;
  } else if ((iState == kHeld || iState == kReleased) && m_erase.isActive()) {
    if (drag(m_erase, m_eraseBodyMatrix, target)) {
      if (iState == kReleased) {
        if (paintArea(m_erase, 0)) sendEvent("erase");
        m_erase = {};
      }
      return true;
    }
  }
  m_erase = {};
  return false;
}

bool PaintTool::startSelection(BlockSelection& selection, btTransform& matrix, const RaycastResult& target) {
  std::shared_ptr<ChildShape> pShape = aimedShape(target);
  if (!pShape || !isBlock(*pShape)) return false;
  // The start point and face axis fix a plane in the body's own space. The rest of the drag slides
  // over that plane, whatever the ray hits later, even empty air.
  selection.iBodyId = int32_t(target.objectId);
  selection.startPoint = toVec3(target.pointLocal);
  selection.axis = faceAxis(toVec3(target.normalLocal));
  selection.startCell = selection.endCell = hitCell(selection.startPoint, toVec3(target.normalLocal));
  // The drag before the next frame's render meets the body where it is now.
  if (g_rigworkCreationManager != nullptr && g_rigworkCreationManager->getBodyProxy(selection.iBodyId))
    matrix = bodyMatrix(selection.iBodyId);
  return true;
}

// Moves the end of the box to where the look ray crosses the plane of the face first hit. The ray
// is taken into the body's space, so a moving or turned body makes no difference. With axis (0, 0,
// 1), start height 0.5, eye height 2.5 and a ray straight down, t is 2 and the crossing lies at
// height 0.5, in cell layer 1 just beneath the face. A false result makes the caller give up the
// selection.
bool PaintTool::drag(BlockSelection& selection, const btTransform& matrix,
                     const RaycastResult& target) const {
  const btTransform inverse = matrix.inverse();
  const Vec3 o = toVec3(inverse * target.originWorld);
  // A direction is turned by the basis alone; the full transform would add the body's position to
  // it.
  Vec3 d = toVec3(inverse.getBasis() * target.directionWorld);
  const float fLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written as a negated comparison so that a length that is not a number is refused along with
  // zero.
  if (!(fLength > 0.0f)) return false;
  d = d * (1.0f / fLength);
  const Vec3 axis(float(selection.axis.x), float(selection.axis.y), float(selection.axis.z));
  const Vec3 toStart = selection.startPoint - o;
  const float fAcross = d.x * axis.x + d.y * axis.y + d.z * axis.z;
  // A ray along the plane meets it nowhere: as one that meets it behind.
  if (fAcross == 0.0f) return false;
  const float t = (toStart.x * axis.x + toStart.y * axis.y + toStart.z * axis.z) / fAcross;
  if (!(t > 0.0f) || !std::isfinite(t)) return false;
  const Vec3 q = o + d * t;
  // The crossing lies on the starting face, and hitCell steps half a cell inwards from it, so the
  // end stays in the start's layer and the box stays one cell thick.
  Vec3i end = hitCell(q, axis);
  const int32_t iReach = m_bBuilder ? kBuilderBoxReach : kBoxReach;
  // The limit is counted from the start cell in both directions, but the box runs to one side
  // only, so it covers at most the reach plus one cell along an axis.
  for (int i = 0; i < 3; ++i)
    end[i] = std::clamp(end[i], selection.startCell[i] - iReach, selection.startCell[i] + iReach);
  selection.endCell = end;
  return true;
}

// Tells whether paint may be applied, without spending any. Games that do not spend paint, a tool
// whose player is not found and unlimited containers all pass. Otherwise the player's inventory
// must exist, permit spending and hold at least one paint ammo item.
bool PaintTool::hasPaintAmmo() const {
  if (!spendsPaint()) return true;
  const std::shared_ptr<Tool> pTool = getTool();
  const std::shared_ptr<Player> pPlayer = pTool && g_rigworkPlayerManager != nullptr
                                              ? g_rigworkPlayerManager->getPlayer(pTool->getPlayerId())
                                              : nullptr;
  if (!pPlayer) return true;
  if (g_rigworkContainerManager2 == nullptr) return false;
  const int32_t iContainer = pPlayer->m_iInventoryContainerId;
  if (g_rigworkContainerManager2->isUnlimitedContainer(iContainer)) return true;
  const Container* pInventory = g_rigworkContainerManager2->getContainer(iContainer);
  return pInventory != nullptr && pInventory->m_bAllowSpend && pInventory->count(UidPaintAmmo) > 0;
}

bool PaintTool::boxAllowed() const {
  if (!spendsPaint()) return true;
  // Unlike the paint itself, a box without an owner to pay for it shows as denied.
  const std::shared_ptr<Tool> pTool = getTool();
  const std::shared_ptr<Player> pPlayer = pTool && g_rigworkPlayerManager != nullptr
                                              ? g_rigworkPlayerManager->getPlayer(pTool->getPlayerId())
                                              : nullptr;
  return pPlayer && hasPaintAmmo();
}

// Paints a whole part, joint or character at once and returns whether a request was queued. False
// is also the ordinary answer for a block, and it is what lets the handlers go on to open a box.
bool PaintTool::paintSingle(uint32_t uColor, const RaycastResult& target) {
  Client2ServerEvents* pQueues = queues();
  // Erasing costs nothing, so colour 0 passes even with an empty inventory.
  if (uColor != 0 && !hasPaintAmmo()) return false;
  if (!target.valid || pQueues == nullptr || g_rigworkCreationManager == nullptr) return false;
  if (target.type == PhysicsProxyType::Body) {
    std::shared_ptr<ChildShape> pShape = aimedShape(target);
    // Blocks are painted through boxes.
    if (!pShape || (pShape->getRestrictionFlags() & kPaintRestriction) != 0 || isBlock(*pShape)) return false;
    ShapeTargetRecord record;
    record.uBodyId = target.objectId;
    record.uShapeId = pShape->getId();
    record.uTargetType = BuildTarget::Body;
    record.uColor = uColor;
    pQueues->pushPaintShape(record);
    Vec3i low, high;
    // The effect covers the cells of the whole part, not just the point that was hit.
    pShape->getCellBounds(low, high);
    sendPaintEffect(int32_t(target.objectId), low, high, uColor);
    return true;
  }
  if (target.type == PhysicsProxyType::Joint) {
    std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(target.objectId);
    std::shared_ptr<RigidBody> pBodyA = pJoint ? pJoint->getBodyA() : nullptr;
    if (!pBodyA) return false;
    pQueues->pushPaintJoint(target.objectId, uColor);
    // The joint's box in its first body's cells.
    const btTransform local = pJoint->getLocalTransformA();
    // The box starts half a cell behind the joint's origin and is as long as the joint. For a
    // length of 3 the far end is (3 - 0.5) / 4 = 0.625, and from -0.125 to 0.625 is 0.75 units, or
    // 3 cells.
    const float fFar = (float(pJoint->getLengthInCells()) - 0.5f) / 4.0f;
    const auto nearest = [&](const btVector3& v) {
      const btVector3 p = local * v * 4.0f;
      // Rounding to the nearest whole cell removes the small errors of the transform, which
      // flooring could turn into a full cell.
      return Vec3i(int32_t(std::lround(p.x())), int32_t(std::lround(p.y())), int32_t(std::lround(p.z())));
    };
    // A turned joint can leave the first corner above the second on some axis. sendPaintEffect
    // measures extents by absolute value and keeps their sign, so such corners may be passed as
    // they are.
    sendPaintEffect(int32_t(pBodyA->getId()), nearest(btVector3(-0.125f, -0.125f, -0.125f)),
                    nearest(btVector3(0.125f, 0.125f, fFar)), uColor);
    return true;
  }
  if (target.type == PhysicsProxyType::Character) {
    const std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager != nullptr
            ? g_rigworkCharacterManager->getCharacter(int32_t(target.objectId), true)
            : nullptr;
    if (!pCharacter || !pCharacter->isPaintable()) return false;
    pQueues->pushPaintCharacter(target.objectId, uColor);
    playCharacterEffect(*pCharacter, uColor);
    return true;
  }
  return false;
}

void PaintTool::playCharacterEffect(const Character& character, uint32_t uColor) {
  uint64_t uEffect = kCharacterEraseEffect;
  if (uColor != 0) {
    // The character's kind names its own paint effect; a kind without one plays none.
    const CharacterDefinition* pDefinition =
        g_rigworkCharacterManager != nullptr
            ? g_rigworkCharacterManager->getCharacterDefinition(character.m_uidCharacterType)
            : nullptr;
    uEffect = pDefinition != nullptr ? pDefinition->uPaintEffect : 0;
  }
  if (uEffect == 0 || g_rigworkEffectManager == nullptr) return;
  // An effect id without a definition on this machine is logged and not sent on to the others.
  if (g_rigworkEffectManager->getDefinition(uEffect) == nullptr) {
    RW_LOG_ERROR("Failed to network play effect with hash name: '", uEffect, "' does not exist");
    return;
  }
  const ParamList parameters = {{nameHash("Color"), ParamValue::makeColor(channels(uColor))}};
  g_rigworkEffectManager->playEffectNetworked(uEffect, character.getWorldId(), parameters,
                                              character.getWorldPosition(), Vec3(0.0f),
                                              Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

// Queues one request for the whole box and returns whether it did, which decides if the caller
// plays the animation. It checks the body again, since the body may have gone or changed its
// restrictions during the drag.
bool PaintTool::paintArea(const BlockSelection& selection, uint32_t uColor) {
  Client2ServerEvents* pQueues = queues();
  if (uColor != 0 && !hasPaintAmmo()) return false;
  if (!selection.isActive() || pQueues == nullptr || g_rigworkCreationManager == nullptr) return false;
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(selection.iBodyId);
  if (!pBody || (RequestRules::restrictionsOn() && (pBody->m_uRestrictions & kPaintRestriction) != 0))
    return false;
  Vec3i boundsA, boundsB;
  pBody->getLocalAabb(boundsA, boundsB);
  ShapeTargetRecord record;
  record.uBodyId = uint32_t(selection.iBodyId);
  record.uTargetType = BuildTarget::Body;
  record.uColor = uColor;
  const Vec3i low = selection.low(), size = selection.size();
  for (int i = 0; i < 3; ++i) {
    // Clips the box to the body's own bounds, whose two corners are accepted in either order. The
    // end is exclusive: cells from 2 with size 5 against bounds 0 to 4 give a start of 2 and an
    // end of 4.
    record.areaStart[i] = std::max(low[i], std::min(boundsA[i], boundsB[i]));
    record.areaEnd[i] = std::min(low[i] + size[i], std::max(boundsA[i], boundsB[i]));
  }
  pQueues->pushPaintShape(record);
  sendPaintEffect(selection.iBodyId, record.areaStart, record.areaEnd, uColor);
  return true;
}

void PaintTool::updatePaintSelectionBoxes() {
  // On a body that forbids paint neither slot is written, so the drag puts up no box.
  if (bodyForbidsPaint(m_paint.iBodyId)) return;
  if (!m_paint.isActive()) {
    hideBox(Visualization::PaintBox);
    hideBox(Visualization::DeniedPaintBox);
    return;
  }
  const Visualization::ToolBoxState box = cellBox(true, m_paint.low(), m_paint.size(), m_paintBodyMatrix);
  const bool bAllowed = boxAllowed();
  // One slot is written and the other hidden on each call, so the allowed and denied boxes swap
  // cleanly if the paint runs out during a drag.
  writeBox(bAllowed ? Visualization::PaintBox : Visualization::DeniedPaintBox, box);
  hideBox(bAllowed ? Visualization::DeniedPaintBox : Visualization::PaintBox);
}

void PaintTool::updateEraseSelectionBox() {
  if (bodyForbidsPaint(m_erase.iBodyId)) return;
  if (m_erase.isActive())
    writeBox(Visualization::EraseBox, cellBox(true, m_erase.low(), m_erase.size(), m_eraseBodyMatrix));
  else
    hideBox(Visualization::EraseBox);
  hideBox(Visualization::SpareBox);
}

bool PaintTool::onToggle(bool /*bBackwards*/) {
  // The picker does not open in the middle of a paint or erase. The toggle is reported as handled
  // in every case.
  if (m_iPaintState != 0 || m_iEraseState != 0) return true;
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pTool || g_rigworkGameGuiServices == nullptr) return true;
  // The callbacks carry the tool's id and not this object. A click or close that arrives after the
  // tool has gone finds nothing in findByToolId and does nothing.
  const int32_t iToolId = int32_t(pTool->getId());
  m_pColorPicker = g_rigworkGameGuiServices->createPaintToolGui([iToolId] { onColorPickerClosed(iToolId); });
  if (!m_pColorPicker) return true;
  m_pColorPicker->setGridButtonCallback(
      kColorGrid, "", [iToolId](int32_t iIndex, const Json::Value&) { onColorPicked(iToolId, iIndex); });
  m_pColorPicker->setGridSize(kColorGrid, int32_t(kPalette.size()));
  for (int32_t i = 0; i < int32_t(kPalette.size()); ++i)
    m_pColorPicker->setGridItem(kColorGrid, i, colorItem(i));
  m_pColorPicker->open();
  sendEvent("open");
  playFlat("PaintTool - Open");
  return true;
}

Json::Value PaintTool::colorItem(int32_t iIndex) const {
  Json::Value item(Json::objectValue);
  // The index wraps round the palette, so 40 would give swatch 0 again.
  const uint32_t uColor = kPalette[size_t(iIndex) % kPalette.size()];
  item["color"] = Json::UInt(uColor);
  // Marked when the items are built and not refreshed afterwards; a valid pick closes the picker
  // anyway.
  item["selected"] = uColor == getColor();
  return item;
}

void PaintTool::onColorPicked(int32_t iIndex) {
  // The picker names one of its swatches; anything else is no pick.
  if (iIndex < 0 || iIndex >= int32_t(kPalette.size())) return;
  const uint32_t uColor = kPalette[size_t(iIndex)];
  // Picking the colour already in use sends nothing and plays no sound, but still closes the
  // picker.
  if (uColor != getColor()) {
    if (PaintToolNetworkData* pData = networkData()) {
      pData->setColor(uColor);
      pData->setDirty();
    }
    // Unlike setColor, a pick fades from the old colour to the new one, so the old one must be
    // read before it is replaced below.
    m_uFadeFrom = m_uCurrentColor;
    m_uFadeTo = uColor;
    m_fFadeTime = 0.0f;
    m_uCurrentColor = uColor;
    playFlat("PaintTool - ColorPick");
  }
  // The picker is not released here: that is left to onColorPickerClosed, the callback given when
  // it was created.
  if (m_pColorPicker) m_pColorPicker->close();
}

// The returned pointer shares ownership, which keeps the tool's implementation alive while a
// callback works on it. It is null if the tool is gone or is not a paint tool.
std::shared_ptr<PaintTool> PaintTool::findByToolId(int32_t iToolId) {
  const std::shared_ptr<Tool> pTool =
      g_rigworkToolManager != nullptr ? g_rigworkToolManager->getToolById(iToolId) : nullptr;
  return pTool ? std::dynamic_pointer_cast<PaintTool>(pTool->getToolImplementation()) : nullptr;
}

void PaintTool::onColorPicked(int32_t iToolId, int32_t iIndex) {
  if (const std::shared_ptr<PaintTool> pPaint = findByToolId(iToolId)) pPaint->onColorPicked(iIndex);
}

void PaintTool::onColorPickerClosed(int32_t iToolId) {
  const std::shared_ptr<PaintTool> pPaint = findByToolId(iToolId);
  if (!pPaint) return;
  pPaint->sendEvent("pick");
  pPaint->m_pColorPicker.reset();
  playFlat("PaintTool - Close");
}

// Plays an animation and a sound without changing any paint count. It does nothing while a button
// is in use, or without a character, or for the one excluded character type.
bool PaintTool::onReload() {
  if (m_iPaintState != 0 || m_iEraseState != 0) return true;
  const std::shared_ptr<Character> pCharacter =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  if (!pCharacter || pCharacter->m_uidCharacterType == UidSpecialCharacter) return true;
  sendEvent("reload");
  playFlat("PaintTool - Reload");
  return true;
}

void PaintTool::deactivate() {
  ClientTool::deactivate();
  // With the selections cleared, a release that comes later has nothing to commit, since the
  // handlers act on held and released only while a selection is active.
  m_paint = {};
  m_erase = {};
  m_iPaintState = m_iEraseState = 0;
  m_bHoverValid = false;
}

// Snaps a normal to the nearest signed axis. Ties go to x before y and y before z, and a zero
// normal gives +x, so the result always has length 1. For example, (0.1, -0.9, 0.2) gives (0, -1,
// 0).
Vec3i PaintTool::faceAxis(const Vec3& normal) {
  const float ax = std::abs(normal.x), ay = std::abs(normal.y), az = std::abs(normal.z);
  if (ax == 0.0f && ay == 0.0f && az == 0.0f) return {1, 0, 0};
  if (ax >= ay && ax >= az) return {normal.x < 0.0f ? -1 : 1, 0, 0};
  if (ay >= az) return {0, normal.y < 0.0f ? -1 : 1, 0};
  return {0, 0, normal.z < 0.0f ? -1 : 1};
}

// Finds the cell behind a hit face. A hit lies on the border between two cells, so the point is
// first moved half a cell against the normal. At x = 0.5 the scaled value is 2: normal +1 gives
// floor(1.5) = 1 and normal -1 gives floor(2.5) = 2, each the cell on the solid side.
Vec3i PaintTool::hitCell(const Vec3& point, const Vec3& normal) {
  return {floorToInt(4.0f * point.x - normal.x * 0.5f), floorToInt(4.0f * point.y - normal.y * 0.5f),
          floorToInt(4.0f * point.z - normal.z * 0.5f)};
}

void PaintTool::writePaintEffect(BitStream& stream, int32_t iBodyId, const Vec3i& low, const Vec3i& high,
                                 uint32_t uColor) {
  PaintEffectRecord::write(stream, iBodyId, low, high, uColor);
}

static_assert(PaintTool::kMaxEffectCells == PaintEffectRecord::kMaxCells,
              "the longest box a player drags is the longest paint effect box");

bool PaintTool::isEffectBoxBounded(const Vec3i& low, const Vec3i& high) {
  return PaintEffectRecord::isBoxBounded(low, high);
}

bool PaintTool::isEffectRecordBounded(BitStream& payload) {
  return PaintEffectRecord::isRecordBounded(payload);
}

void PaintTool::registerPaintEffect(MessageManager& messages) {
  messages.registerReceiver(MessageManager::Paint, [](BitStream& stream) { onPaintEffect(stream); });
  PaintEffectRecord::registerSenderCheck(messages);
}

void PaintTool::sendPaintEffect(int32_t iBodyId, const Vec3i& low, const Vec3i& high, uint32_t uColor) {
  if (g_rigworkMessageManager == nullptr) return;
  // A part larger than any dragged box smokes over the bounded box about its centre, so that the
  // other machines take the record.
  Vec3i sentLow = low, sentHigh = high;
  for (int i = 0; i < 3; ++i) {
    // Widened to 64 bits before subtracting, because two distant 32-bit corners can differ by more
    // than 32 bits hold.
    const int64_t iExtent = int64_t(high[i]) - int64_t(low[i]);
    if (std::abs(iExtent) <= kMaxEffectCells) continue;
    const int64_t iMiddle = (int64_t(low[i]) + int64_t(high[i])) / 2;
    // Half the limit is laid to each side of the middle, with the sign keeping reversed corners
    // reversed. Were the limit 64, an axis from 0 to 100 would have middle 50 and be sent as 18 to
    // 82.
    const int64_t iHalf = (iExtent < 0 ? -1 : 1) * int64_t(kMaxEffectCells / 2);
    sentLow[i] = int32_t(iMiddle - iHalf);
    sentHigh[i] = int32_t(iMiddle + iHalf);
  }
  BitStream payload;
  writePaintEffect(payload, iBodyId, sentLow, sentHigh, uColor);
  g_rigworkMessageManager->sendToAll(MessageManager::Paint, payload);
}

int32_t PaintTool::puffsAlong(int32_t iCells) { return PaintEffectRecord::puffsAlong(iCells); }

// Plays a received paint effect. The data comes from another machine, so its length and box size
// are checked first; the size also limits how many puffs the triple loop below can ask for.
void PaintTool::onPaintEffect(BitStream& stream) {
  int32_t iBodyId = 0;
  Vec3i low, high;
  uint32_t uColor = 0;
  if (!PaintEffectRecord::read(stream, iBodyId, low, high, uColor)) {
    RW_LOG_ERROR("A paint effect record cut short is dropped");
    return;
  }
  if (!isEffectBoxBounded(low, high)) {
    RW_LOG_WARNING("A paint effect over a box past the bounds of any paint (", low.x, ", ", low.y, ", ",
                   low.z, " to ", high.x, ", ", high.y, ", ", high.z, ") is dropped");
    return;
  }
  if (g_rigworkCreationManager == nullptr) return;
  const std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(iBodyId);
  // A body this machine does not know, or one in a world it does not show, plays nothing.
  if (!pProxy || g_rigworkVisualization == nullptr ||
      pProxy->m_uWorldId != uint16_t(g_rigworkVisualization->getWorldId()))
    return;
  const uint16_t uWorld = pProxy->m_uWorldId;
  const btTransform matrix = pProxy->computeBodyWorldMatrix();
  // Averaging the corners halves their sum and a cell is a quarter of a unit, hence 0.125. Corners
  // (0, 0, 0) and (2, 4, 2) give (0.25, 0.5, 0.25) in the body's space.
  const Vec3 centre = toVec3(matrix * toBt(Vec3(low + high) * 0.125f));
  if (g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->playEventAt(uColor != 0 ? "PaintTool - Paint" : "PaintTool - Erase", centre,
                                       uWorld, Vec3(0.0f), false);
  // An erase ends here with its sound alone; smoke is for colours.
  if (uColor == 0 || g_rigworkParticleSystemManager == nullptr) return;
  const Vec3i extent = high - low;
  const Vec3i puffs(puffsAlong(extent.x), puffsAlong(extent.y), puffsAlong(extent.z));
  // Each axis is divided evenly among its puffs, and the 0.5 added in the loop puts every puff in
  // the middle of its share. An extent of 8 cells with 4 puffs would give steps of 0.5 units, the
  // first puff lying 0.25 from the low corner.
  const Vec3 step = Vec3(extent) * 0.25f / Vec3(puffs);
  const Vec4 base = channels(uColor);
  // Both 0 and 1 can come out, which keeps the argument of acos below within -1 to 1.
  const auto uniform = [] { return float(std::rand() % 32768) / 32767.0f; };
  for (int32_t i = 0; i < puffs.x; ++i)
    for (int32_t j = 0; j < puffs.y; ++j)
      for (int32_t k = 0; k < puffs.z; ++k) {
        const Vec3 local = Vec3(low) * 0.25f + (Vec3(float(i), float(j), float(k)) + 0.5f) * step;
        Vec3 p = toVec3(matrix * toBt(local));
        // Two random angles give an even spread of directions over a sphere; taking the second
        // angle evenly instead of through acos would crowd the poles.
        const float f = 6.2831855f * uniform(), g = std::acos(2.0f * uniform() - 1.0f);
        // The cube root spreads the puffs evenly through the volume of a ball of radius 0.125,
        // half a cell; without it they would gather at the centre.
        const float r = 0.125f * std::cbrt(uniform());
        p += Vec3(r * std::sin(g) * std::cos(f), r * std::cos(g), r * std::sin(g) * std::sin(f));
        // Lies between -0.025 and 0.05 and is shared by the three colour channels, so puffs differ
        // in brightness more than in hue. Alpha is left alone.
        const float fJitter = 0.075f * uniform() - 0.025f;
        const Vec4 colour(std::clamp(base.x + fJitter, 0.0f, 1.0f), std::clamp(base.y + fJitter, 0.0f, 1.0f),
                          std::clamp(base.z + fJitter, 0.0f, 1.0f), base.w);
        ParamMap parameters;
        parameters[nameHash("Color")] = ParamValue::makeColor(colour);
        // Past the frame's cap the rest of the box would be dropped one by one: stop here.
        if (!g_rigworkParticleSystemManager->queueParticleSystem(kSmokeParticles, uWorld, p,
                                                                 Quat(1.0f, 0.0f, 0.0f, 0.0f), parameters))
          return;
      }
}

void registerPaintToolData(ToolManagerBase& tools) {
  tools.registerToolDataFactory(UidPaintTool, [] { return std::make_unique<PaintToolNetworkData>(); });
}

// Registers the data factory along with the tool kind, because initialize expects the tool to
// carry this data. The models are preloaded only if at least one tool was registered, and the
// count is returned to the caller.
size_t registerPaintTools(ToolManagerBase& tools) {
  registerPaintToolData(tools);
  const size_t uCount = registerBuiltInToolKind<PaintTool>(tools, "paint");
  if (uCount > 0) g_paintToolRenderables.preloadOnce("PaintTool");
  return uCount;
}
