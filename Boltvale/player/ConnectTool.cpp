/*
 * Lets a player link the parts and bearings of a creation by pressing on one point and releasing
 * on another. Each update lists the points afresh, picks the one nearest the view ray, then
 * follows the buttons: a press selects and narrows the candidates, a release runs bearingRule and,
 * when that declines, generalRelease. These only queue connect records and send named events;
 * nothing in the creation is changed here. The events come back through onAction, which drives the
 * animation machines. submitRender draws from the same selection, hover, candidates and ray that
 * the last update left in the members.
 */
#include "Boltvale/player/ConnectTool.h"

#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/ToolRenderableLists.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolKindRegistration.h"
#include "gameplay/ToolManagerBase.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "interactable/SeatComponent.h"
#include "network/RequestRecords.h"
#include "renderer/RenderStateManager.h"
#include "renderer/SharedRenderPrimitives.h"
#include "renderer/TransformManager.h"
#include "request/RequestRules.h"
#include "visualization/Visualization.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>

const Uuid ConnectTool::kItem = Uuid::fromString("fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce");

// Columns are the state's name, its animation, the state that follows, the blend time and looping.
// rowState lays them over a state made from the animation: -1 keeps that state's own blend time,
// and false keeps its own looping flag. These are also the names onAction accepts for the third
// person, so a name without a row here leaves the character's pose alone.
const std::array<ConnectTool::StateRow, 6> ConnectTool::kTpStates = {{
    {"equip", "connecttool_pickup", "idle", -1.0f, false},
    {"unequip", "connecttool_putdown", "", -1.0f, false},
    {"idle", "connecttool_idle", "", -1.0f, true},
    {"use_idle", "connecttool_use_idle", "", -1.0f, true},
    {"use_connect", "connecttool_use_connect", "idle", -1.0f, false},
    {"use_disconnect", "connecttool_use_disconnect", "idle", -1.0f, false},
}};

// The turn of a reversal hands over at once; where "rotate_in" goes the reversal decides.
const std::array<ConnectTool::StateRow, 10> ConnectTool::kFpStates = {{
    {"equip", "connecttool_pickup", "idle", -1.0f, false},
    {"unequip", "connecttool_putdown", "", -1.0f, false},
    {"idle", "connecttool_idle", "", -1.0f, true},
    {"use_idle", "connecttool_use_idle", "", -1.0f, true},
    {"use_connect", "connecttool_use_connect", "idle", -1.0f, false},
    {"use_disconnect", "connecttool_use_disconnect", "idle", -1.0f, false},
    {"rotate_in", "connecttool_rotate_in", "", 0.0f, false},
    {"rotate_out", "connecttool_rotate_out", "idle", 0.0f, false},
    {"rotate_right", "connecttool_rotate_right", "rotate_out", 0.0f, false},
    {"rotate_left", "connecttool_rotate_left", "rotate_out", 0.0f, false},
}};

// Copied by index into the third-person machine's movement slots by buildTpStates, so the order is
// the meaning: moving an entry makes the character play the wrong animation for a movement, with
// no error.
const std::array<const char*, 14> ConnectTool::kMovement = {
    "connecttool_idle",          "connecttool_idle_relaxed",  "connecttool_run_fwd",
    "connecttool_run_bwd",       "connecttool_sprint",        "connecttool_jump",
    "connecttool_jump_up",       "connecttool_jump_down",     "connecttool_jump_land",
    "connecttool_jump_land_fwd", "connecttool_jump_land_bwd", "connecttool_crouch_idle",
    "connecttool_crouch_fwd",    "connecttool_crouch_bwd"};

namespace {

// A body with this bit among its restrictions is left out of picking, markers and the selection
// line while restrictions are switched on.
constexpr uint8_t kConnectRestriction = 0x08;
constexpr float kBlend = 0.2f;

// The state comes in already filled from its animation and the row overrides only what it names. A
// row with blend time 0, such as "rotate_in", really sets 0, because just negative values mean
// "keep". Looping can be switched on by a row but not off.
ToolAnimationState rowState(const ConnectTool::StateRow& row, ToolAnimationState state) {
  state.sAnimation = row.szAnimation;
  state.sNext = row.szNext;
  if (row.fBlendTime >= 0.0f) state.fBlendTime = row.fBlendTime;
  if (row.bLooping) state.bLooping = true;
  // The pick-up starts at full weight: nothing is blended in from before the tool was held.
  if (std::string(row.szName) == "equip") state.fWeight = 1.0f;
  return state;
}

// A hint line: nothing, the glyph of the action's first key, what it does.
std::vector<std::string> hintLine(int iAction, const char* szTag) {
  // The line keeps its three columns without key bindings too; the glyph is then merely empty.
  return {"",
          g_rigworkKeyBindings != nullptr ? g_rigworkKeyBindings->makeBindingGlyphText(iAction, 0, true)
                                          : std::string(),
          szTag};
}

// The 64-bit parameter takes both the signed members, where -1 means none, and the unsigned ids of
// the lists without changing either. Anything below 1 gives null without a lookup. Ids are
// resolved anew at each use and not kept as pointers, so callers must expect null for a part that
// has gone since the id was stored.
std::shared_ptr<ControllerBase> controllerOf(int64_t iId) {
  return iId >= 1 && g_rigworkCreationManager != nullptr
             ? g_rigworkCreationManager->getController(uint32_t(iId))
             : nullptr;
}

// The list is held in a local so that begin and end belong to one vector, whatever getChildren
// returns.
bool hasChild(const ControllerBase& parent, uint32_t uChild) {
  const std::vector<uint32_t> vec = parent.getChildren();
  return std::find(vec.begin(), vec.end(), uChild) != vec.end();
}

// The creation a part's body belongs to; -1 without a body.
int32_t creationOf(const ControllerBase& controller) {
  const std::shared_ptr<RigidBody> pBody = controller.getBody();
  return pBody ? pBody->getCreationId() : -1;
}

std::shared_ptr<Joint> jointOf(int64_t iId) {
  return iId >= 1 && g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getJoint(uint32_t(iId))
                                                         : nullptr;
}

// The controller that drives a joint; none when it is free.
std::shared_ptr<ControllerBase> driverOf(const Joint& joint) {
  // A connected object that is no ControllerBase gives null as well, so such a joint is treated as
  // free.
  return std::dynamic_pointer_cast<ControllerBase>(joint.getConnectedController());
}

// A joint counts as part of the creation of its body A; body B is not looked at.
int32_t creationOf(const Joint& joint) {
  const std::shared_ptr<RigidBody> pBody = joint.getBodyA();
  return pBody ? pBody->getCreationId() : -1;
}

bool connectRestricted(const RigidBody& body) {
  return RequestRules::restrictionsOn() && (body.m_uRestrictions & kConnectRestriction) != 0;
}

// The frame a body is drawn in: its interpolated ray-test object's, else its physics transform.
btTransform drawnFrame(const RigidBody& body) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getBodyProxy(body.getBodyId())
                                          : nullptr;
  // The ray-test object stands at the centre of mass: the body's own frame is that times the
  // proxy's local offset (as the body is drawn), which a dynamic body's parts are placed in.
  return pProxy && pProxy->m_pInterpolatedRaycastCollisionObject != nullptr ? pProxy->computeBodyWorldMatrix()
                                                                            : body.getPhysicsTransform();
}

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// The squared distance of a point from the ray's line when it lies ahead of the ray's start and
// within its length; a negative number otherwise.
float rayDistance2(const Vec3& point, const Vec3& rayStart, const Vec3& rayVector) {
  // t is left unscaled by the length, so it is compared with the squared length. The negated
  // comparisons also turn away NaN. With start (0,0,0), vector (4,0,0) and point (2,1,0): the
  // squared length is 16, t is 8, the cross product is (0,0,4), and 16 / 16 gives a squared
  // distance of 1. The point (5,0,0) gives t = 20, past 16, and so -1.
  const float fLength2 = glm::dot(rayVector, rayVector);
  if (!(fLength2 > 0.0f)) return -1.0f;
  const float t = glm::dot(point - rayStart, rayVector);
  if (!(t > 0.0f && t <= fLength2)) return -1.0f;
  const Vec3 c = glm::cross(rayStart - point, rayVector);
  return glm::dot(c, c) / fLength2;
}

// The sequence controllers' types.
bool isSequence(const ControllerBase& controller) {
  return controller.getControllerType() == 5 || controller.getControllerType() == 29;
}

// A colour (red in the lowest byte) with its bytes reversed: red in the top byte, as the mesh and
// line programs read it.
uint32_t reversedColour(uint32_t u) {
  // For example 0x44332211 becomes 0x11223344. Applying it twice gives the first value back.
  return (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
}

// Red is read from the lowest byte with no reversal, since billboards take four floats: 0xFF0000FF
// gives (1, 0, 0, 1), opaque red.
Vec4 colourOf(uint32_t u) {
  return Vec4(float(u & 255u), float((u >> 8) & 255u), float((u >> 16) & 255u), float(u >> 24)) / 255.0f;
}

// The body's index in the GPU transform store; false when it has none.
bool transformIndexOf(const RigidBody& body, uint32_t& out) {
  // On false the out value is left as it was, so the result must be tested before the index is
  // used.
  if (g_rigworkTransformManager == nullptr ||
      !g_rigworkTransformManager->hasTransform(uint32_t(body.getBodyId())))
    return false;
  out = g_rigworkTransformManager->getTransformIndex(uint32_t(body.getBodyId()), TransformKind_Body);
  return true;
}

// A point of the body's space where the body is drawn this frame: its GPU transform's matrix, else
// its drawn frame.
Vec3 drawnPoint(const RigidBody& body, const btVector3& local) {
  // Gives a world position, which the lines need. The markers do not come through here: they carry
  // a point in the body's space together with the transform index. The w of 1 makes the matrix's
  // translation count.
  uint32_t uIndex = 0;
  if (transformIndexOf(body, uIndex))
    return Vec3(glm::mat4(g_rigworkTransformManager->getMatrix(uIndex)) *
                glm::vec4(local.x(), local.y(), local.z(), 1.0f));
  return toVec3(drawnFrame(body) * local);
}

// The body's origin stands in for a part without a host shape. Both callers turn such a part away
// first, so no marker or line is put there.
btVector3 partLocalPoint(const ControllerBase& controller) {
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  return pShape ? partLocalTransform(*pShape).getOrigin() : btVector3(0, 0, 0);
}

// A bearing's point in body A's space: an eighth of a unit behind its cell's centre along its axis.
btVector3 jointLocalPoint(const Joint& joint) {
  // Column 2 of the basis is the bearing's axis. An origin of (1, 2, 3) with axis (0, 0, 1) gives
  // (1, 2, 2.875). jointPoint uses the same offset for picking; change both together, or lines
  // will end somewhere other than where the bearing is picked.
  const btTransform local = joint.getLocalTransformA();
  return local.getOrigin() - local.getBasis().getColumn(2) * 0.125f;
}

// Writes out only when it returns true. Callers pass an uninitialised vector and rely on the
// result.
bool drawnJointPoint(const Joint& joint, Vec3& out) {
  const std::shared_ptr<RigidBody> pBody = joint.getBodyA();
  if (!pBody) return false;
  out = drawnPoint(*pBody, jointLocalPoint(joint));
  return true;
}

bool drawnPartPoint(const ControllerBase& controller, Vec3& out) {
  const std::shared_ptr<RigidBody> pBody = controller.getBody();
  if (!pBody || !controller.getHostShape()) return false;
  out = drawnPoint(*pBody, partLocalPoint(controller));
  return true;
}

// The row a sequence plays a linked joint or part in; -1 when it holds no entry for it (or is no
// sequence).
int32_t sequenceStep(const ControllerBase& controller, uint32_t uLinkId, bool bJoint) {
  const auto* pSequence = dynamic_cast<const SequenceController*>(&controller);
  if (pSequence == nullptr) return -1;
  // Joints and parts have separate maps because the link id alone does not tell which of the two
  // is meant. The index counts from 0.
  if (bJoint) {
    const auto found = pSequence->m_mapJointEntries.find(uLinkId);
    return found != pSequence->m_mapJointEntries.end() ? found->second.iIndex : -1;
  }
  const auto found = pSequence->m_mapControllerEntries.find(uLinkId);
  return found != pSequence->m_mapControllerEntries.end() ? found->second.iIndex : -1;
}

// Badges show the numbers 1 to 10: a row past them, or none, shows no badge.
constexpr int32_t kBadgeCount = 10;

} // namespace

ConnectTool::ConnectTool() = default;

// Sounds that onDestroy has released are null by now and are not released twice. The textures and
// marker batches, which onDestroy only hides, are given back here.
ConnectTool::~ConnectTool() {
  if (m_pLoopSound) m_pLoopSound->release();
  if (m_pIdleSound) m_pIdleSound->release();
  releaseMarkers();
}

bool ConnectTool::makeMarkers() {
  // Run by submitRender on each drawn frame of the local player's active tool. While a manager is
  // missing the flag stays false and the next frame tries again; after the first full pass the
  // textures are not loaded again until releaseMarkers clears the flag.
  if (m_bMarkersMade) return true;
  if (g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr ||
      g_rigworkRenderStateManager == nullptr)
    return false;
  m_bMarkersMade = true;
  const std::string sFolder = "$GAME_DATA/Textures/ConnectTool/";
  // The order fixes the layer numbers that addBearingMarkers picks: 0 for a free bearing, 1 and 2
  // for a driven one forward and reversed, 3 and 4 for the same under a sequence. Insert or move a
  // file here only together with that choice.
  m_pBearingTextures = g_rigworkResourceManager->loadFileTextureArray(
      {"$GAME_DATA/Textures/transparent.tga", sFolder + "cw.tga", sFolder + "ccw.tga",
       sFolder + "controlled.tga", sFolder + "controlled_ccw.tga"},
      -1, -1, resource::TextureResourceLayout_RGBA8, 0, 0);
  m_pPartTexture = g_rigworkResourceManager->loadFileTextureArray(
      {sFolder + "motorpoint.png"}, -1, -1, resource::TextureResourceLayout_RGBA8, 0, 0);
  std::vector<std::string> vecBadges;
  // Runs from "j_01.png" to "j_10.png", so the layer is the number less one: layer 0 shows 1. The
  // bound has to agree with kBadgeCount, which guards the layer index when badges are added.
  for (int i = 1; i <= 10; ++i)
    vecBadges.push_back(sFolder + (i < 10 ? "j_0" : "j_") + std::to_string(i) + ".png");
  m_pBadgeTextures = g_rigworkResourceManager->loadFileTextureArray(
      vecBadges, -1, -1, resource::TextureResourceLayout_RGBA8, 0, 0);
  m_bearingMarkers.m_strRenderable = kBearingMarker;
  m_bearingMarkers.m_pTexture = m_pBearingTextures;
  m_bearingMarkers.m_uRenderQueueMask = 16;
  m_bearingMarkers.m_uColorIndex = 0;
  m_partMarkers.init("DifTransformBuffer", 16, m_pPartTexture, rend::g_pBillboardBuffer);
  m_badges.init("DifTransformBuffer", 8, m_pBadgeTextures, rend::g_pBillboardBuffer);
  return true;
}

// Drops what the last frame added, the visualization's lines included. Without it at the start of
// submitRender, markers and lines would pile up from frame to frame.
void ConnectTool::hideMarkers() {
  if (!m_bMarkersMade) return;
  if (g_rigworkVisualization != nullptr) g_rigworkVisualization->clearLines();
  m_bearingMarkers.hide();
  m_partMarkers.hide();
  m_badges.hide();
}

void ConnectTool::releaseMarkers() {
  // The flag makes a second call do nothing. The batches hold pointers to the textures, so they
  // are destroyed before the textures are.
  if (!m_bMarkersMade) return;
  m_bMarkersMade = false;
  m_bearingMarkers.destroy();
  m_partMarkers.destroy();
  m_badges.destroy();
  if (g_rigworkResourceManager != nullptr)
    for (TextureResource* pTexture : {m_pBearingTextures, m_pPartTexture, m_pBadgeTextures})
      if (pTexture != nullptr) g_rigworkResourceManager->destroyFileTexture(pTexture);
  m_pBearingTextures = m_pPartTexture = m_pBadgeTextures = nullptr;
}

void ConnectTool::submitRender(float /*fDt*/) {
  // The order of the tests matters: makeMarkers comes last, so that textures are loaded only for a
  // tool that is active and the local player's. Lines go straight to the visualization while they
  // are added; only the three marker batches need a submit.
  if (!isActive() || !isLocal() || !makeMarkers()) return;
  hideMarkers();
  addBearingMarkers();
  addPartMarkers();
  addSelectionLine();
  m_bearingMarkers.submit();
  m_partMarkers.submit();
  m_badges.submit();
}

void ConnectTool::addLine(const Vec3& from, const Vec3& to, uint32_t uColour) {
  if (g_rigworkVisualization != nullptr)
    g_rigworkVisualization->addLine({{from.x, from.y, from.z}, {to.x, to.y, to.z}, reversedColour(uColour)});
}

// Decides just whether a hovered bearing is shown as a target; the release rules make their own
// checks. With a bearing selected no bearing is highlighted. With a part selected, one it already
// drives counts, since releasing there lets it go, and otherwise the part needs a free connection
// of the bearing's type.
bool ConnectTool::validBearingTarget(const Joint& joint) const {
  if (m_iSelectedJoint >= 1) return false;
  if (m_iSelectedController > 0) {
    const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
    if (!pSelected) return false;
    if (driverOf(joint) == pSelected) return true;
    return pSelected->getAvailableChildConnectionCount(joint.getConnectionType(), false) > 0;
  }
  return true;
}

// The same question for a hovered part. The selected part is no target for itself, and with
// nothing selected any part will do. Between two parts an existing link or a free connection is
// looked for in both directions, because pairRule also tries either part as the parent.
bool ConnectTool::validPartTarget(const ControllerBase& hovered) const {
  if (int32_t(hovered.getId()) == m_iSelectedController) return false;
  if (m_iSelectedJoint > 0) {
    const std::shared_ptr<Joint> pJoint = jointOf(m_iSelectedJoint);
    if (!pJoint) return false;
    if (driverOf(*pJoint).get() == &hovered) return true;
    return hovered.getAvailableChildConnectionCount(pJoint->getConnectionType(), false) > 0;
  }
  if (m_iSelectedController < 1) return true;
  const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
  if (!pSelected) return false;
  if (hasChild(*pSelected, hovered.getId()) || hasChild(hovered, pSelected->getId())) return true;
  return pSelected->getAvailableChildConnectionCount(hovered.getConnectionTypeIn(), false) > 0 ||
         hovered.getAvailableChildConnectionCount(pSelected->getConnectionTypeIn(), false) > 0;
}

// The tests on type, body, restriction and world match those in pickHover, so a bearing that
// cannot be picked gets no marker. Keep the two in step.
void ConnectTool::addBearingMarkers() {
  for (uint32_t uId : m_working.vecCandidateJoints) {
    const std::shared_ptr<Joint> pJoint = jointOf(uId);
    if (!pJoint || pJoint->getJointType() != JointType_Rotational) continue;
    const std::shared_ptr<RigidBody> pBody = pJoint->getBodyA();
    if (!pBody || pBody->isGhostBody() || connectRestricted(*pBody) || pBody->getWorldId() != m_uWorldId)
      continue;
    uint32_t uIndex = 0;
    if (!transformIndexOf(*pBody, uIndex)) continue;
    const btTransform local = pJoint->getLocalTransformA();
    const bool bHovered = int32_t(uId) == m_iHoveredJoint && validBearingTarget(*pJoint);
    // A valid hovered bearing is drawn 1.25 times as large (0.3125 against 0.25) and moved 1/32 of
    // a unit outwards along its axis.
    const btVector3 axis = local.getBasis().getColumn(2);
    const btVector3 position = bHovered ? local.getOrigin() + axis * 0.03125f : local.getOrigin();
    const float fScale = bHovered ? 0.3125f : 0.25f;
    uint32_t uColour =
        int32_t(uId) == m_iSelectedJoint || bHovered ? pJoint->getColorHighlight() : pJoint->getColorNormal();
    uint16_t uLayer = 0;
    // A driven bearing takes its driver's normal colour in place of the one chosen above, even
    // while it is hovered or selected. A free bearing keeps that colour and layer 0.
    if (const std::shared_ptr<ControllerBase> pDriver = driverOf(*pJoint)) {
      uColour = pDriver->getColorNormal();
      const bool bReversed = pDriver->isChildJointReversed(pJoint.get());
      uLayer = isSequence(*pDriver) ? (bReversed ? 4 : 3) : (bReversed ? 2 : 1);
      // A sequence's bearing carries the number of its row, a quarter unit behind the marker.
      const int32_t iStep = isSequence(*pDriver) ? sequenceStep(*pDriver, uId, true) : -1;
      // Rows and badge layers both count from 0: row 0 shows the 1, row 9 the 10, and row 10 shows
      // nothing. The upper test also keeps the layer inside the texture array.
      if (uIndex > 0 && iStep >= 0 && iStep < kBadgeCount) {
        const btVector3 at = position - axis * 0.125f;
        BillboardInstance badge{};
        badge.vPosition[0] = float(at.x());
        badge.vPosition[1] = float(at.y());
        badge.vPosition[2] = float(at.z());
        badge.uTextureIndex = uint32_t(iStep);
        for (float& f : badge.arrColour)
          f = 1.0f;
        badge.vSize[0] = badge.vSize[1] = 0.25f;
        badge.fTransformSlot = float(uIndex);
        if (BillboardBatch::Batch* pBatch = m_badges.getBatch(uIndex)) pBatch->add(badge);
      }
    }
    VisualizationInstance instance{};
    const btMatrix3x3& basis = local.getBasis();
    // The scale goes into the three rotation columns only; the fourth column holds the position
    // unscaled. All of it is in body A's space, and the transform slot ties the marker to the body
    // as it moves.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        instance.arrRows[r][c] = float(basis[r][c]) * fScale;
      instance.arrRows[r][3] = float(position[r]);
    }
    instance.uColor = reversedColour(uColour);
    instance.uTransformSlot = uint16_t(uIndex);
    instance.uTextureIndex = uLayer;
    m_bearingMarkers.addInstance(instance);
  }
}

void ConnectTool::addPartMarkers() {
  for (uint32_t uId : m_working.vecCandidateControllers) {
    const std::shared_ptr<ControllerBase> pController = controllerOf(uId);
    // A part with no connection type in either direction can be linked to nothing and gets no
    // marker.
    if (!pController || (pController->getConnectionTypeIn() | pController->getConnectionTypeOut()) == 0)
      continue;
    const std::shared_ptr<RigidBody> pBody = pController->getBody();
    if (!pBody || connectRestricted(*pBody) || pBody->getWorldId() != m_uWorldId ||
        !pController->getHostShape())
      continue;
    uint32_t uIndex = 0;
    if (!transformIndexOf(*pBody, uIndex)) continue;
    const btVector3 local = partLocalPoint(*pController);
    uint32_t uColour = pController->getColorNormal();
    float fSize = pController->getConnectionPointScale() * 0.25f;
    // Hovering as a valid target enlarges the marker: a point scale of 1 gives 0.25, then 0.3125.
    // The selected part is not a valid target for itself, so it takes the highlight colour below
    // but keeps its size.
    if (int32_t(uId) == m_iHoveredController && validPartTarget(*pController)) {
      uColour = pController->getColorHighlight();
      fSize *= 1.25f;
    }
    if (int32_t(uId) == m_iSelectedController) uColour = pController->getColorHighlight();
    BillboardInstance marker{};
    marker.vPosition[0] = float(local.x());
    marker.vPosition[1] = float(local.y());
    marker.vPosition[2] = float(local.z());
    marker.uTextureIndex = 0;
    const Vec4 colour = colourOf(uColour);
    for (int i = 0; i < 4; ++i)
      marker.arrColour[i] = colour[i];
    marker.vSize[0] = marker.vSize[1] = fSize;
    marker.fTransformSlot = float(uIndex);
    if (BillboardBatch::Batch* pBatch = m_partMarkers.getBatch(uIndex)) pBatch->add(marker);
    // A part a seat drives shows its place in the seat's list; one a sequence plays, its row.
    int32_t iBadge = -1;
    // Only the first parent is asked for a number. The seat's is the position in its list of
    // children, the sequence's the row of its controller entry, and both count from 0; a parent of
    // another kind gives no badge.
    if (const std::shared_ptr<ControllerBase> pParent = pController->getFirstParent()) {
      if (SeatComponent* pSeat = pParent->getSeatComponent()) {
        const auto& vecChildren = pSeat->getChildren();
        const auto found = std::find(vecChildren.begin(), vecChildren.end(), pController);
        if (found != vecChildren.end()) iBadge = int32_t(found - vecChildren.begin());
      } else if (isSequence(*pParent)) {
        iBadge = sequenceStep(*pParent, uId, false);
      }
    }
    if (iBadge >= 0 && iBadge < kBadgeCount) {
      // A copy of the marker, so the badge shares its place, size and transform slot. Only the
      // layer differs, and the colour, set to white so that the number is not tinted.
      BillboardInstance badge = marker;
      badge.uTextureIndex = uint32_t(iBadge);
      for (float& f : badge.arrColour)
        f = 1.0f;
      if (BillboardBatch::Batch* pBatch = m_badges.getBatch(uIndex)) pBatch->add(badge);
    }
    // Lines to its children, in its marker's colour.
    const Vec3 from = drawnPoint(*pBody, local);
    for (const std::shared_ptr<ControllerBase>& pChild : pController->getChildControllers()) {
      Vec3 to;
      if (pChild && drawnPartPoint(*pChild, to)) addLine(from, to, uColour);
    }
    for (const std::shared_ptr<Joint>& pJoint : pController->getChildJointList()) {
      Vec3 to;
      // The selected bearing's own line is left out: addSelectionLine draws one from its driver to
      // the aim instead, as if the wire had been picked up.
      if (!pJoint || int32_t(pJoint->getId()) == m_iSelectedJoint) continue;
      if (drawnJointPoint(*pJoint, to)) addLine(from, to, uColour);
    }
  }
}

void ConnectTool::addSelectionLine() {
  const Vec3 rayVector = m_working.rayEnd - m_working.rayStart;
  const float fLength = glm::length(rayVector);
  // A point two units along the view ray: a ray of length 8 is scaled by 0.25. A ray without
  // length would divide by zero, so its start is used.
  const Vec3 aim = fLength > 0.0f ? m_working.rayStart + rayVector * (2.0f / fLength) : m_working.rayStart;
  const std::shared_ptr<ControllerBase> pHovered = controllerOf(m_iHoveredController);
  const std::shared_ptr<Joint> pHoveredJoint = jointOf(m_iHoveredJoint);
  uint32_t uIndex = 0;
  if (const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController)) {
    const std::shared_ptr<RigidBody> pBody = pSelected->getBody();
    if (!pBody || connectRestricted(*pBody) || pBody->getWorldId() != m_uWorldId ||
        !transformIndexOf(*pBody, uIndex) || uIndex == 0)
      return;
    Vec3 from, to = aim;
    if (!drawnPartPoint(*pSelected, from)) return;
    // The line ends at the hovered part, else at the hovered bearing, else at the aim point. The
    // selected part is ruled out as an end, which would give a line of no length.
    if (!(pHovered && pHovered != pSelected && drawnPartPoint(*pHovered, to)) &&
        !(pHoveredJoint && drawnJointPoint(*pHoveredJoint, to)))
      to = aim;
    addLine(from, to, pSelected->getColorHighlight());
    return;
  }
  const std::shared_ptr<Joint> pJoint = jointOf(m_iSelectedJoint);
  if (!pJoint || pJoint->getJointType() != JointType_Rotational) return;
  const std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA();
  if (!pBodyA || pBodyA->isGhostBody() || connectRestricted(*pBodyA) || pBodyA->getWorldId() != m_uWorldId)
    return;
  Vec3 from, to = aim;
  // For a driven bearing the line starts at the driver, not at the bearing, because releasing
  // moves or drops the driver's wire, as bearingRule does.
  if (const std::shared_ptr<ControllerBase> pDriver = driverOf(*pJoint)) {
    const std::shared_ptr<RigidBody> pDriverBody = pDriver->getBody();
    if (!pDriverBody || !transformIndexOf(*pDriverBody, uIndex) || uIndex == 0 ||
        !drawnPartPoint(*pDriver, from))
      return;
    if (!(pHovered && drawnPartPoint(*pHovered, to)) &&
        !(pHoveredJoint && drawnJointPoint(*pHoveredJoint, to)))
      to = aim;
    addLine(from, to, pDriver->getColorNormal());
    return;
  }
  if (!transformIndexOf(*pBodyA, uIndex) || uIndex == 0 || !drawnJointPoint(*pJoint, from)) return;
  // From a free bearing the line catches on parts only. Releasing it on another bearing links
  // nothing, since neither of them has a drive to give.
  if (!(pHovered && drawnPartPoint(*pHovered, to))) to = aim;
  addLine(from, to, pJoint->getColorHighlight());
}

void ConnectTool::initialize(const std::shared_ptr<Tool>& pTool) {
  ClientTool::initialize(pTool);
  m_iSelectedJoint = m_iSelectedController = -1;
  m_iHoveredJoint = m_iHoveredController = m_iPressedJoint = -1;
  // Without an audio manager both sounds stay null, which is why each later use tests the pointer.
  if (g_rigworkAudioManager != nullptr) {
    m_pLoopSound = g_rigworkAudioManager->createEventInstance("ConnectTool", AudioEvent::kEveryWorld);
    m_pIdleSound = g_rigworkAudioManager->createEventInstance("ConnectTool - Idle", AudioEvent::kEveryWorld);
  }
}

// The pointers are reset after the release so that the destructor, and any later start or stop,
// finds nothing to act on.
void ConnectTool::onDestroy(bool /*bUnloadOnly*/) {
  hideMarkers();
  if (m_pLoopSound) m_pLoopSound->release();
  if (m_pIdleSound) m_pIdleSound->release();
  m_pLoopSound.reset();
  m_pIdleSound.reset();
}

// The tool is tested first because isLocalPlayerTool asserts once the tool is gone.
bool ConnectTool::isLocal() const { return getTool() != nullptr && isLocalPlayerTool(); }

uint16_t ConnectTool::toolWorld() const {
  const std::shared_ptr<Character> pOwner = ownerCharacter();
  return pOwner ? pOwner->getWorldId() : uint16_t(AudioEvent::kEveryWorld);
}

// A quarter unit forward and a quarter to the right of the character, the cross product of forward
// and up being right. Looking along (0, 1, 0) with up (0, 0, 1) adds (0.25, 0.25, 0). Without a
// character the world's origin is returned.
Vec3 ConnectTool::soundPoint() const {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  if (!pCharacter) return Vec3(0.0f);
  const Vec3 f = g_rigworkMyPlayer->getCamera().getDirection(), u = g_rigworkMyPlayer->getCamera().getUp();
  return pCharacter->getWorldPosition() + 0.25f * (f + glm::cross(f, u));
}

// With bInToolWorld the event belongs to the world of the tool's owner, or to every world when
// there is no owner; without it, to every world straight away.
void ConnectTool::playAt(const char* szEvent, const Vec3& position, bool bInToolWorld) const {
  if (g_rigworkAudioManager == nullptr) return;
  g_rigworkAudioManager->playEventAt(
      szEvent, position, bInToolWorld ? toolWorld() : AudioRequest::kEveryWorld, Vec3(0.0f), false);
}

void ConnectTool::playAtOwner(const char* szEvent) const {
  const std::shared_ptr<Character> pOwner = ownerCharacter();
  if (pOwner) playAt(szEvent, pOwner->getWorldPosition(), true);
}

void ConnectTool::startLoopSound() {
  if (m_pLoopSound) m_pLoopSound->start();
}

// Called at releases and on deactivate alike, so it may come when nothing is sounding; the test
// keeps stop from being sent to an idle event.
void ConnectTool::stopLoopSound() {
  if (m_pLoopSound && (m_pLoopSound->isPlaying() || m_pLoopSound->isStarting())) m_pLoopSound->stop();
}

// A sink, when one is set, takes the event in place of the base, whose sendEvent is then not
// called.
void ConnectTool::sendEvent(const std::string& sName) const {
  if (m_fnEventSink)
    m_fnEventSink(sName);
  else
    ClientTool::sendEvent(sName);
}

// Run on each "equip", for other players' tools too, and starts from an empty map. That drops the
// running times of the old states, so it must come before the new state is set.
void ConnectTool::buildTpStates() {
  ToolAnimationMachine& tp = getTpMachine();
  tp.m_mapStates.clear();
  for (const StateRow& row : kTpStates)
    tp.m_mapStates[row.szName] = rowState(row, makeTpAnimationState(row.szAnimation));
  for (size_t i = 0; i < kMovement.size(); ++i)
    tp.m_arrMovement[i] = kMovement[i];
}

// Built once per tool, at the local player's first "equip". The states therefore live on between
// equips, along with the follow-up that toggleDirection writes into "rotate_in".
void ConnectTool::buildFpStates() {
  ToolAnimationMachine& fp = getFpMachine();
  fp.m_mapStates.clear();
  for (const StateRow& row : kFpStates)
    fp.m_mapStates[row.szName] = rowState(row, makeFpAnimationState(row.szAnimation));
  fp.addFpSequence("sprint_into", "sprint_idle", "sprint_exit", "connecttool_sprint_into",
                   "connecttool_sprint_idle", "connecttool_sprint_exit");
}

// Comes by way of sendEvent and the host, or directly with bFromServer false, in which case the
// equip and unequip sounds stay silent. The base runs first to set the equipped flag, and the
// states are built before one of them is made current. Every name is answered with true, known or
// not.
bool ConnectTool::onAction(const std::string& sName, bool bFromServer) {
  ClientTool::onAction(sName, bFromServer);
  const bool bLocal = isLocal();
  if (sName == "equip") {
    const bool bBuilderBot = isLocalBuilderBot();
    giveTpRenderables(g_connectToolRenderables.thirdPerson(bBuilderBot));
    buildTpStates();
    if (bLocal) {
      setFpRenderables(g_connectToolRenderables.firstPerson(bBuilderBot));
      if (!m_bFpAnimationsReady) {
        m_bFpAnimationsReady = true;
        buildFpStates();
      }
    }
    if (bFromServer) playAtOwner("ConnectTool - Equip");
  } else if (sName == "unequip" && bFromServer) {
    playAtOwner("ConnectTool - Unequip");
  }
  ToolAnimationMachine& tp = getTpMachine();
  // Names such as "rotate_in" have no third-person state and are passed over here, so a reversal
  // shows only in the local player's first-person hands.
  if (tp.m_mapStates.count(sName)) tp.setState(sName, kBlend);
  if (!bLocal) return true;
  ToolAnimationMachine& fp = getFpMachine();
  // These four names come in pairs that undo each other, so each is given its opposite to switch
  // from. Every other name is simply set, the turns without a blend and the rest with one.
  if (sName == "sprint_into")
    fp.switchReversing("sprint_into", "sprint_exit", 0.0f);
  else if (sName == "sprint_exit")
    fp.switchReversing("sprint_exit", "sprint_into", 0.0f);
  else if (sName == "equip")
    fp.switchReversing("equip", "unequip", 0.0f);
  else if (sName == "unequip")
    fp.switchReversing("unequip", "equip", 0.0f);
  else
    fp.setState(sName,
                sName == "rotate_right" || sName == "rotate_left" || sName == "rotate_in" ? 0.0f : kBlend);
  if (sName == "rotate_in") playAt("ConnectTool - Rotate", soundPoint(), false);
  return true;
}

void ConnectTool::tick(float fDt) {
  if (!isLocal()) return;
  ToolAnimationMachine& fp = getFpMachine();
  const auto it = fp.m_mapStates.find("use_idle");
  if (isEquipped() && fp.m_sCurrent == "use_idle" && it != fp.m_mapStates.end()) {
    // Once per held selection: the moment its time crosses the mark.
    const float t = it->second.fTime;
    // The first test finds the mark passed, the second that it was not yet passed a tick ago. With
    // ticks of 0.02, a time 0.01 past the mark was 0.01 short of it before and starts the sound; a
    // tick later it was already past, and nothing happens.
    if (m_pIdleSound && t >= kIdleSoundAfter && t - fDt < kIdleSoundAfter) m_pIdleSound->start();
    if (m_pIdleSound && (m_pIdleSound->isPlaying() || m_pIdleSound->isStarting()) &&
        !m_pIdleSound->isStopping())
      m_pIdleSound->set3DAttributes(soundPoint(), Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
    return;
  }
  // In any other state the idle sound is let out through its key-off, not cut. The pending test
  // keeps the key-off from being sent again on each tick while the sound runs out.
  if (m_pIdleSound && (m_pIdleSound->isPlaying() || m_pIdleSound->isStarting()) &&
      !m_pIdleSound->isKeyOffPending())
    m_pIdleSound->keyOff();
}

void ConnectTool::update(float fDt) {
  // Models owed to the character and lengths of states made before their animations loaded.
  catchUpLoadedAnimations(true);
  updateTpAnimations(fDt);
  updateFpAnimations(fDt);
}

std::vector<std::vector<std::string>> ConnectTool::hintsFor(const Joint* pHovered, bool bCharacterUsable) {
  std::vector<std::vector<std::string>> vecLines;
  // A bearing without a driver has no direction to reverse and nothing to use, so it gives no
  // hints; null stands for no bearing under the view.
  if (pHovered == nullptr || !driverOf(*pHovered)) return vecLines;
  vecLines.push_back(hintLine(KeyBindings::kActionAttack, "#{INTERACTION_CHANGE_ROTATIONAL_DIRECTION}"));
  if (bCharacterUsable) vecLines.push_back(hintLine(KeyBindings::kActionUse, "#{INTERACTION_USE}"));
  return vecLines;
}

// A missing bearing or driver is passed on as null, which hintsFor answers with no lines. The loop
// sound is moved each frame whether or not it plays, so that it starts in the right place and
// follows the view.
void ConnectTool::render() {
  if (!isLocal()) return;
  const std::shared_ptr<Character> pCharacter =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  if (pCharacter && !pCharacter->isDowned() && isActive() && g_rigworkGameGuiServices != nullptr) {
    const std::shared_ptr<Joint> pJoint = jointOf(m_iHoveredJoint);
    const std::shared_ptr<ControllerBase> pDriver = pJoint ? driverOf(*pJoint) : nullptr;
    const bool bUsable = pDriver && pDriver->canInteractThroughJoint(pCharacter);
    for (std::vector<std::string>& vecLine : hintsFor(pJoint.get(), bUsable))
      g_rigworkGameGuiServices->addInteractionText(std::move(vecLine));
  }
  if (m_pLoopSound)
    m_pLoopSound->set3DAttributes(soundPoint(), Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
}

// The result is false whether or not a part was used, so it cannot tell a caller that something
// happened.
bool ConnectTool::interactThroughJoint() {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getCharacter() : nullptr;
  if (!pCharacter || pCharacter->isDowned()) return false;
  const std::shared_ptr<Joint> pJoint = jointOf(m_iHoveredJoint);
  const std::shared_ptr<ControllerBase> pDriver = pJoint ? driverOf(*pJoint) : nullptr;
  // Only a part the player may use is used through its joint.
  if (pDriver && pDriver->canInteractThroughJoint(pCharacter))
    pDriver->onInteractThroughJoint(pCharacter, pJoint);
  return false;
}

ClientTool::EquippedUpdate ConnectTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                                         bool /*bForceBuild*/, float /*fDt*/) {
  EquippedUpdate result;
  if (g_rigworkMyPlayer == nullptr) return result;
  const std::shared_ptr<Character> pOwn = g_rigworkMyPlayer->getCharacter();
  // Supplies the local player's eye, reach and world to the overload that does the work. Its claim
  // on Create becomes bTookOver and its claim on Attack bSuppressDestruction.
  const Handled handled =
      onEquippedUpdate(iSecondaryState, iPrimaryState, g_rigworkMyPlayer->getEyePosition(),
                       g_rigworkMyPlayer->getLookDirection() * MyPlayer::kInteractionRange,
                       pOwn ? pOwn->getWorldId() : uint16_t(0xFFFE));
  result.bTookOver = handled.bCreate;
  result.bSuppressDestruction = handled.bAttack;
  return result;
}

// The world position used for picking and for sounds. It goes through the body's interpolated
// ray-test frame, where drawnPartPoint prefers the GPU transform. The out value is written only on
// true.
bool ConnectTool::controllerPoint(const ControllerBase& controller, Vec3& out) {
  const std::shared_ptr<RigidBody> pBody = controller.getBody();
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  if (!pBody || !pShape || g_rigworkCreationManager == nullptr) return false;
  out = toVec3(drawnFrame(*pBody) * partLocalTransform(*pShape).getOrigin());
  return true;
}

// The offset along the axis is that of jointLocalPoint, so picking and drawing refer to the same
// point of the bearing.
bool ConnectTool::jointPoint(const Joint& joint, Vec3& out) {
  const std::shared_ptr<RigidBody> pBody = joint.getBodyA();
  if (!pBody || g_rigworkCreationManager == nullptr) return false;
  const btTransform local = joint.getLocalTransformA();
  const btVector3 point = local.getOrigin() - local.getBasis().getColumn(2) * 0.125f;
  out = toVec3(drawnFrame(*pBody) * point);
  return true;
}

// Drops a drag in progress without queueing a link or sending an event. The working frame is
// emptied too, so that no old candidate or ray is left when the tool becomes active again.
void ConnectTool::deactivate() {
  ClientTool::deactivate();
  m_iSelectedController = m_iHoveredController = -1;
  m_iSelectedJoint = m_iHoveredJoint = m_iPressedJoint = -1;
  m_iPrimaryState = m_iSecondaryState = 0;
  m_working = Frame();
  stopLoopSound();
  hideMarkers();
}

// The tool's own queue goes before the global one, and with neither the request is dropped. The
// parent is always the source and the child the target; the flags tell whether the child is a
// joint or a part, and whether to connect, disconnect or reverse.
void ConnectTool::queue(uint8_t uFlags, uint32_t uParent, uint32_t uChild) {
  Client2ServerEvents* pQueues = m_pQueues != nullptr ? m_pQueues : g_rigworkClient2ServerEvents;
  if (pQueues == nullptr) return;
  ConnectRecord record;
  record.uFlags = uFlags;
  record.uSourceId = uParent;
  record.uTargetId = uChild;
  pQueues->pushConnect(record);
}

// Lists each id again on every update, since parts and joints come and go between them.
void ConnectTool::refreshPoints() {
  m_working.vecAllControllers.clear();
  m_working.vecAllJoints.clear();
  if (g_rigworkCreationManager == nullptr) return;
  CreationManager& creations = *g_rigworkCreationManager;
  for (const auto& entry : creations.getControllers())
    m_working.vecAllControllers.push_back(entry.first);
  for (int32_t iBody : creations.getBodyIds())
    for (const std::shared_ptr<Joint>& pJoint : creations.getBodyJoints(iBody))
      m_working.vecAllJoints.push_back(pJoint->getId());
  // Joints are gathered body by body; sorting makes their order depend on the ids alone. pickHover
  // keeps the first of equally near points, so among bearings the lowest id wins.
  std::sort(m_working.vecAllJoints.begin(), m_working.vecAllJoints.end());
}

ConnectTool::Handled ConnectTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                                   const Vec3& rayStart, const Vec3& rayVector,
                                                   uint16_t uWorldId) {
  if (getTool() != nullptr) updateSprintState();
  refreshPoints();
  // While something is selected, the lists that computeCandidates narrowed at the press stay in
  // force. An id in them that has vanished since resolves to null and is skipped where it is used.
  if (!hasSelection()) {
    m_working.vecCandidateJoints = m_working.vecAllJoints;
    m_working.vecCandidateControllers = m_working.vecAllControllers;
  }
  m_working.rayStart = rayStart;
  m_working.rayEnd = rayStart + rayVector;
  m_uWorldId = uWorldId;
  // Picked before the buttons are looked at, so a press selects, and a release lands on, what this
  // frame's ray meets.
  pickHover(uWorldId);

  if (iPrimaryState != 0 && iSecondaryState != 0) {
    // Both buttons at once drop the selection.
    m_iPrimaryState = m_iSecondaryState = 0;
    // With both states zeroed, the switch on the primary state below takes its default branch,
    // which clears the selection without linking. Forgetting the pressed bearing keeps the next
    // Attack release from reversing it.
    m_iPressedJoint = -1;
  } else {
    m_iPrimaryState = iPrimaryState;
    m_iSecondaryState = iSecondaryState;
    switch (iSecondaryState) {
    case 1:
      // Any Attack state but idle returns from this switch, so the Create button is not looked at
      // in that frame.
      m_iPressedJoint = m_iHoveredJoint;
      return {true, true};
    case 2:
      return {true, true};
    case 3:
      // Only a release on the bearing that was pressed reverses it; sliding off cancels. If there
      // was none both times, the ids are equal at -1 and toggleDirection finds no joint.
      if (m_iPressedJoint == m_iHoveredJoint) toggleDirection();
      m_iPressedJoint = -1;
      return {true, true};
    default:
      m_iPressedJoint = -1;
      break;
    }
  }

  switch (m_iPrimaryState) {
  case 1: {
    // pickHover leaves at most one of the two ids set, so a part and a bearing are not selected
    // together. The release rules count on this.
    m_iSelectedJoint = m_iHoveredJoint;
    m_iSelectedController = m_iHoveredController;
    const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
    // A part with no connection types can still be hovered, as the lists are not filtered by type
    // before a selection; it is dropped here before it can start a drag.
    if (pSelected && pSelected->getConnectionTypeIn() == 0 && pSelected->getConnectionTypeOut() == 0)
      m_iSelectedController = -1;
    computeCandidates();
    if (!hasSelection()) return {true, false};
    sendEvent("use_idle");
    startLoopSound();
    return {true, true};
  }
  case 2:
    return {true, hasSelection()};
  case 3:
    if (!hasSelection()) {
      m_working.vecAllControllers.clear();
      m_working.vecAllJoints.clear();
      return {true, false};
    }
    // Both rules read the selection, so it is cleared only after them. When bearingRule returns
    // false it has already sent "use_disconnect"; generalRelease then sends an event of its own.
    if (!bearingRule()) generalRelease();
    m_iSelectedJoint = m_iSelectedController = -1;
    stopLoopSound();
    return {true, true};
  default:
    // Reached with a selection when both buttons are down, or when the button is idle with no
    // release seen. The drag ends without a link.
    if (hasSelection()) {
      m_iSelectedJoint = m_iSelectedController = -1;
      sendEvent("idle");
      stopLoopSound();
    }
    m_working.vecCandidateJoints = m_working.vecAllJoints;
    m_working.vecCandidateControllers = m_working.vecAllControllers;
    return {true, false};
  }
}

// Narrows the candidates to what the new selection could be linked with in its own creation, and
// plays the selection sound on the way. It reads the full lists, so refreshPoints must have run in
// the same update.
void ConnectTool::computeCandidates() {
  int32_t iCreation = -1;
  uint32_t uSelIn = 0, uSelOut = 0;
  const std::shared_ptr<Joint> pSelectedJoint = jointOf(m_iSelectedJoint);
  const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
  Vec3 point(0.0f);
  if (pSelectedJoint) {
    iCreation = creationOf(*pSelectedJoint);
    if (jointPoint(*pSelectedJoint, point)) playAt("ConnectTool - Selected", point, false);
    // A bearing only takes a drive, so it fills the incoming type, and the outgoing one stays 0.
    uSelIn = pSelectedJoint->getConnectionType();
  } else if (pSelected) {
    iCreation = creationOf(*pSelected);
    if (controllerPoint(*pSelected, point)) playAt("ConnectTool - Selected", point, true);
    uSelIn = pSelected->getConnectionTypeIn();
    uSelOut = pSelected->getConnectionTypeOut();
  }
  // Nothing selected, or a selection without a body, has no creation to compare with, so all
  // points stay on offer.
  if (iCreation < 1) {
    m_working.vecCandidateJoints = m_working.vecAllJoints;
    m_working.vecCandidateControllers = m_working.vecAllControllers;
    return;
  }
  m_working.vecCandidateJoints.clear();
  m_working.vecCandidateControllers.clear();
  // A driven bearing may hand its drive to any bearing of its creation.
  const bool bDriven = pSelectedJoint && driverOf(*pSelectedJoint);
  for (uint32_t uId : m_working.vecAllJoints) {
    const std::shared_ptr<Joint> pJoint = jointOf(uId);
    if (!pJoint) continue;
    // Connection types are bit masks that fit when they share a bit: an outgoing 6 (binary 110)
    // takes a joint of type 2 but not of type 1. A selected free bearing has an outgoing 0, so of
    // the bearings it keeps only itself.
    if (((uSelOut & pJoint->getConnectionType()) != 0 || int32_t(uId) == m_iSelectedJoint || bDriven) &&
        creationOf(*pJoint) == iCreation && pJoint->getBodyA())
      m_working.vecCandidateJoints.push_back(uId);
  }
  for (uint32_t uId : m_working.vecAllControllers) {
    const std::shared_ptr<ControllerBase> pOther = controllerOf(uId);
    if (!pOther || creationOf(*pOther) != iCreation) continue;
    const uint32_t uOtherIn = pOther->getConnectionTypeIn(), uOtherOut = pOther->getConnectionTypeOut();
    if ((uOtherIn | uOtherOut) == 0) continue;
    // Either direction will do: the other part may take what the selection gives, or give what it
    // takes. The selected part stays in the list so that its marker is still drawn.
    if ((uOtherIn & uSelOut) != 0 || (uSelIn & uOtherOut) != 0 || int32_t(uId) == m_iSelectedController)
      m_working.vecCandidateControllers.push_back(uId);
  }
}

void ConnectTool::pickHover(uint16_t uWorldId) {
  m_iHoveredJoint = m_iHoveredController = -1;
  const Vec3 rayVector = m_working.rayEnd - m_working.rayStart;
  // Starting at the limit means a point must lie closer to the ray than that to be hovered. What
  // counts is the distance from the ray, not from the eye: a far point near the line of sight
  // beats a close one beside it.
  float fJointBest = kPickDistance2, fControllerBest = kPickDistance2;
  for (uint32_t uId : m_working.vecCandidateJoints) {
    const std::shared_ptr<Joint> pJoint = jointOf(uId);
    if (!pJoint || pJoint->getJointType() != JointType_Rotational) continue;
    const std::shared_ptr<RigidBody> pBody = pJoint->getBodyA();
    if (!pBody || pBody->isGhostBody() || connectRestricted(*pBody) || pBody->getWorldId() != uWorldId)
      continue;
    Vec3 point;
    if (!jointPoint(*pJoint, point)) continue;
    const float d2 = rayDistance2(point, m_working.rayStart, rayVector);
    // Points behind the start or past the end come back negative; without the first test they
    // would win over every real distance.
    if (d2 >= 0.0f && d2 < fJointBest) {
      fJointBest = d2;
      m_iHoveredJoint = int32_t(uId);
    }
  }
  for (uint32_t uId : m_working.vecCandidateControllers) {
    const std::shared_ptr<ControllerBase> pController = controllerOf(uId);
    const std::shared_ptr<RigidBody> pBody = pController ? pController->getBody() : nullptr;
    if (!pBody || connectRestricted(*pBody) || pBody->getWorldId() != uWorldId) continue;
    Vec3 point;
    if (!controllerPoint(*pController, point)) continue;
    const float d2 = rayDistance2(point, m_working.rayStart, rayVector);
    if (d2 >= 0.0f && d2 < fControllerBest) {
      fControllerBest = d2;
      m_iHoveredController = int32_t(uId);
    }
  }
  // Only the nearer stays; a tie goes to the controller.
  if (fJointBest >= fControllerBest)
    m_iHoveredJoint = -1;
  else
    m_iHoveredController = -1;
}

// Deals with the release of a driven bearing, whose drive can be let go, moved to a free bearing
// or traded for a link between parts. True means the release is settled; false leaves it to
// generalRelease.
bool ConnectTool::bearingRule() {
  // A bearing released on itself is passed over like one that is free or was not selected: no
  // joint, hence no driver, and nothing is queued.
  const std::shared_ptr<Joint> pJoint =
      m_iSelectedJoint > 0 && m_iSelectedJoint != m_iHoveredJoint ? jointOf(m_iSelectedJoint) : nullptr;
  const std::shared_ptr<ControllerBase> pDriver = pJoint ? driverOf(*pJoint) : nullptr;
  if (!pDriver) {
    sendEvent("use_disconnect");
    return false;
  }
  const uint32_t uDriver = pDriver->getId(), uJoint = pJoint->getId();
  Vec3 point(0.0f);
  if (m_iHoveredController > 0) {
    // Onto its own driver the drive is let go; onto another part the driver is wired to it.
    if (m_iHoveredController == int32_t(uDriver)) {
      queue(kChildJoint | kDisconnect, uDriver, uJoint);
      if (jointPoint(*pJoint, point)) playAt("ConnectTool - Released", point, false);
      sendEvent("use_disconnect");
    } else {
      // With driver 5, bearing 9 and a release on part 7, the pair 5 and 7 is handled first and
      // then 9 is disconnected from 5. The disconnect follows even when pairRule finds no link to
      // make.
      pairRule(uDriver, uint32_t(m_iHoveredController));
      queue(kChildJoint | kDisconnect, uDriver, uJoint);
      if (controllerPoint(*pDriver, point)) playAt("ConnectTool - Released", point, true);
      sendEvent("use_connect");
    }
    return true;
  }
  if (m_iHoveredJoint > 0) {
    // Onto a free bearing the drive moves there.
    const std::shared_ptr<Joint> pOther = jointOf(m_iHoveredJoint);
    // A bearing that already has a driver is not taken over, and the dragged one keeps its own.
    if (!pOther || driverOf(*pOther)) {
      sendEvent("use_disconnect");
      return false;
    }
    // The disconnect is queued ahead of the connect, so that in the order of the records the
    // driver gives up one bearing before it takes the next: for driver 5 dragged from 9 to 12,
    // first 5 and 9, then 5 and 12.
    queue(kChildJoint | kDisconnect, uDriver, uJoint);
    queue(kChildJoint | kConnect, uDriver, pOther->getId());
    if (jointPoint(*pOther, point)) playAt("ConnectTool - Released", point, false);
    sendEvent("use_connect");
    return true;
  }
  // Onto nothing the drive is let go.
  queue(kChildJoint | kDisconnect, uDriver, uJoint);
  if (jointPoint(*pJoint, point)) playAt("ConnectTool - Released", point, false);
  sendEvent("use_disconnect");
  return true;
}

// Handles what bearingRule left: a free bearing dropped on a part, or a selected part dropped on a
// part, on a bearing or on nothing.
void ConnectTool::generalRelease() {
  if (m_iSelectedJoint > 0 && m_iHoveredController > 0) {
    connectToJoint(uint32_t(m_iHoveredController), uint32_t(m_iSelectedJoint));
    sendEvent("use_connect");
    return;
  }
  // Only a bearing can be selected here, and not one dropped on a part, so there is nothing to
  // link.
  if (m_iSelectedController < 1) {
    sendEvent("idle");
    return;
  }
  if (m_iHoveredController > 0) {
    pairRule(uint32_t(m_iSelectedController), uint32_t(m_iHoveredController));
    sendEvent("use_connect");
  } else if (m_iHoveredJoint > 0) {
    const std::shared_ptr<Joint> pOther = jointOf(m_iHoveredJoint);
    const std::shared_ptr<ControllerBase> pDriver = pOther ? driverOf(*pOther) : nullptr;
    // Drawing a wire again from a part to a bearing it already drives takes that wire away.
    if (pDriver && int32_t(pDriver->getId()) == m_iSelectedController) {
      queue(kChildJoint | kDisconnect, uint32_t(m_iSelectedController), pOther->getId());
      Vec3 point(0.0f);
      if (jointPoint(*pOther, point)) playAt("ConnectTool - Released", point, false);
      sendEvent("use_disconnect");
    } else {
      // connectToJoint may find no free connection or a bearing driven by another part and queue
      // nothing; the connect animation is played all the same.
      connectToJoint(uint32_t(m_iSelectedController), uint32_t(m_iHoveredJoint));
      sendEvent("use_connect");
    }
  } else {
    sendEvent("idle");
  }
}

void ConnectTool::toggleDirection() {
  const std::shared_ptr<Joint> pJoint = jointOf(m_iPressedJoint);
  const std::shared_ptr<ControllerBase> pDriver = pJoint ? driverOf(*pJoint) : nullptr;
  if (!pDriver) return;
  // The hands turn the way the bearing turns now; the reversal itself is the host's.
  const bool bReversed = pDriver->isChildJointReversed(pJoint.get());
  const char* szTurn = bReversed ? "rotate_left" : "rotate_right";
  ToolAnimationMachine& fp = getFpMachine();
  // Hands already turning go straight to the new turn. Otherwise they come in through "rotate_in",
  // whose follow-up is set to the turn beforehand. While "rotate_in" itself plays no event is
  // sent, and the follow-up written at its start stands. A bearing not yet reversed thus plays
  // "rotate_in", "rotate_right", "rotate_out" and "idle".
  if (fp.m_sCurrent == "rotate_right" || fp.m_sCurrent == "rotate_left") {
    sendEvent(szTurn);
  } else if (fp.m_sCurrent != "rotate_in") {
    if (auto it = fp.m_mapStates.find("rotate_in"); it != fp.m_mapStates.end()) it->second.sNext = szTurn;
    sendEvent("rotate_in");
  }
  // Queued whatever the hands are doing, so that quick clicks each ask for a reversal.
  queue(kReverse | kChildJoint, pDriver->getId(), pJoint->getId());
}

void ConnectTool::connectToJoint(uint32_t uController, uint32_t uJoint) {
  const std::shared_ptr<ControllerBase> pController = controllerOf(uController);
  const std::shared_ptr<Joint> pJoint = jointOf(uJoint);
  // A bearing another part drives stays with it.
  if (!pController || !pJoint || driverOf(*pJoint)) return;
  // Without a free connection of the joint's type nothing is queued and no sound is played.
  if (pController->getAvailableChildConnectionCount(pJoint->getConnectionType(), true) <= 0) return;
  queue(kChildJoint | kConnect, uController, uJoint);
  Vec3 point(0.0f);
  // The sound comes from the end where the drag began: the part when a part was selected, else the
  // bearing. This needs the selection, which is still set at this point.
  if (m_iSelectedJoint < 1 ? controllerPoint(*pController, point) : jointPoint(*pJoint, point))
    playAt("ConnectTool - Released", point, true);
}

// The order of the drag does not decide who becomes the parent. The first part is tried as the
// parent, then the second: dragging from 7 to 3, when only 3 can take the other as a child, ends
// in a link with 3 as parent. If neither fits, there is no record and no sound.
void ConnectTool::pairRule(uint32_t uA, uint32_t uB) {
  const std::shared_ptr<ControllerBase> pA = controllerOf(uA), pB = controllerOf(uB);
  if (!pA || !pB || uA == uB) return;
  if (hasChild(*pA, uB) || pA->getAvailableChildConnectionCount(pB->getConnectionTypeIn(), true) > 0)
    link(*pA, *pB);
  else if (hasChild(*pB, uA) || pB->getAvailableChildConnectionCount(pA->getConnectionTypeIn(), true) > 0)
    link(*pB, *pA);
  else
    return;
  Vec3 point(0.0f);
  if (controllerPoint(*pB, point)) playAt("ConnectTool - Released", point, true);
}

// Works as a toggle. An existing link is undone first, in whichever direction it runs, so a pair
// is not linked both ways; only an unlinked pair with a free connection is joined.
void ConnectTool::link(const ControllerBase& parent, const ControllerBase& child) {
  if (hasChild(parent, child.getId()))
    queue(kChildController | kDisconnect, parent.getId(), child.getId());
  else if (hasChild(child, parent.getId()))
    queue(kChildController | kDisconnect, child.getId(), parent.getId());
  else if (parent.getAvailableChildConnectionCount(child.getConnectionTypeIn(), true) >= 1)
    queue(kChildController | kConnect, parent.getId(), child.getId());
}

size_t ConnectTool::preloadRenderables() { return g_connectToolRenderables.preloadOnce("Connect tool"); }

size_t registerConnectTools(ToolManagerBase& tools) {
  const size_t uCount = registerBuiltInToolKind<ConnectTool>(tools, "connect");
  // The models are preloaded only when at least one tool of this kind was registered.
  if (uCount > 0) ConnectTool::preloadRenderables();
  return uCount;
}
