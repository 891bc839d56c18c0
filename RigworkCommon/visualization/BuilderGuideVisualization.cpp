// The builder-guide side of BlueprintVisualization: each rebuild exports the creation around the
// host shape as it stands, compares it with the target blueprint and turns the result into ghosts
// of what is missing (the current stage in its own style, later stages plain), ghosts of blocks in
// the way, the wrong and the next connections, and the positions where placement effects play
// when a stage is finished.
#include "visualization/BlueprintVisualization.h"

#include "body/RigidBody.h"
#include "body/ShapeBox.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/Util.h"
#include "creation/BlueprintMatch.h"
#include "creation/BlueprintUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gui/GuiInterface.h"
#include "renderer/LineBatch.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/CreationVisualization.h"
#include "visualization/Visualization.h"

#include <glm/gtc/quaternion.hpp>

#include <set>
#include <unordered_set>

namespace {

constexpr uint32_t kOrderLineColor = 0xFFE18BFFu;
constexpr uint32_t kWrongLineColor = 0xFD3535FFu;
constexpr float kPinDistance = 10.0f, kPinFadeRange = 0.75f;
const Uuid kGuideTool = Uuid::fromString("8c7efc37-cd7c-4262-976e-39585f8527bf");

// The const lookup returns a null value for an absent key and inserts nothing. The static null is
// returned by reference, so it must outlive the call. Nested reads can therefore be chained
// without checking each level.
const Json::Value& member(const Json::Value& object, const char* szKey) {
  static const Json::Value s_null;
  return object.isObject() ? object[szKey] : s_null;
}

// A value that is not an object reads as the origin, so a record without a position or bounds
// still gives a usable vector.
Vec3i readIntVector(const Json::Value& value) {
  if (!value.isObject()) return Vec3i(0, 0, 0);
  return Vec3i(jsonAsIntClamped(value["x"]), jsonAsIntClamped(value["y"]), jsonAsIntClamped(value["z"]));
}

// An axis code the axis reader rejects gives the zero vector here.
Vec3i readAxis(const Json::Value& object, const char* szKey, int32_t iDefault) {
  // A missing axis takes the caller's default code. The low byte is then read as signed, so a
  // negative code survives: -3 masked is 253, which as int8_t is -3 again.
  const Json::Value& value = member(object, szKey);
  const int32_t iCode = value.isNull() ? iDefault : jsonAsIntClamped(value, iDefault);
  return Vec3i::fromAxis(int8_t(iCode & 0xFF), Vec3i(0, 0, 0));
}

Vec3 transformPoint(const btTransform& transform, const Vec3& point) {
  const btVector3 world = transform * btVector3(point.x, point.y, point.z);
  return Vec3(world.x(), world.y(), world.z());
}

struct CellHash {
  size_t operator()(const Vec3i& cell) const noexcept { return Vec3iHash()(cell); }
};
using CellSet = std::unordered_set<Vec3i, CellHash>;

// Walks the half-open box min to max and adds each free cell as its own 1x1x1 block. With min
// (0,0,0), max (2,1,1) and (1,0,0) occupied, only the cell (0,0,0) is added. A box whose max is
// not above min on some axis adds nothing.
void addCells(ShapeGridData& grid, uint32_t uBlock, const Vec3i& min, const Vec3i& max,
              const CellSet& occupied) {
  for (int32_t x = min.x; x < max.x; ++x)
    for (int32_t y = min.y; y < max.y; ++y)
      for (int32_t z = min.z; z < max.z; ++z)
        if (occupied.count(Vec3i(x, y, z)) == 0)
          grid.addBlock(uBlock, Vec3i(x, y, z), Vec3i(1, 1, 1), 0xFFFFFFFFu);
}

uint32_t blockIndex(const Uuid& uuid) {
  return g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getBlockRenderIndex(uuid) : 0u;
}

} // namespace

// The centre of a child in its body frame, metres.
static Vec3 childCentre(const Json::Value& child, const Uuid& uuid) {
  // A record without axes is taken as unrotated: code 1 for x and code 3 for z.
  const Vec3i xAxis = readAxis(child, "xaxis", 1), zAxis = readAxis(child, "zaxis", 3);
  const Vec3i pos = readIntVector(member(child, "pos"));
  ShapeBox box;
  const ShapeManager* pShapes = g_rigworkShapeManager;
  // Slant shapes carry their own size in the record, while other shapes have one fixed size known
  // to the shape manager. Without a manager the box keeps the size it was constructed with.
  if (pShapes != nullptr && (pShapes->getShapeFlags(uuid) & ShapeFlag::Slant) != 0)
    box.ivSize = readIntVector(member(child, "bounds"));
  else if (pShapes != nullptr)
    box.ivSize = pShapes->getShapeBounds(uuid).first;
  const Vec3i size = ShapeBox::rotate(box, zAxis, xAxis).ivSize;
  Vec3 centre;
  for (int a = 0; a < 3; ++a) {
    // The rotated size keeps its sign, and a negative one means the shape extends below pos on
    // that axis. For pos 4 and size -2 the low edge is 2 and the centre (1 + 2) * 0.25 = 0.75 m;
    // with size 2 it is (1 + 4) * 0.25 = 1.25 m.
    const float fLow = float(pos[a] + std::min(size[a], 0));
    centre[a] = (std::abs(float(size[a])) * 0.5f + fLow) * 0.25f;
  }
  return centre;
}

// The centre of a block record in its body frame, in metres. Unlike childCentre it takes the size
// from the record's bounds, measured along the block's own axes, and finds the corner opposite
// pos.
static Vec3 blockRecordCentre(const Json::Value& child) {
  const Vec3i pos = readIntVector(member(child, "pos"));
  const Vec3i xAxis = readAxis(child, "xaxis", 1), zAxis = readAxis(child, "zaxis", 3);
  const Vec3i bounds = readIntVector(member(child, "bounds"));
  // The y axis is not stored, so it is the cross product of z and x. For pos.x 4, an x axis of
  // (-1,0,0) and bounds.x 3, far.x is 1, and the centre below becomes (1 + 1.5) * 0.25 = 0.625 m.
  const Vec3i far = pos + xAxis * bounds.x +
                    Vec3i(zAxis.y * xAxis.z - zAxis.z * xAxis.y, zAxis.z * xAxis.x - zAxis.x * xAxis.z,
                          zAxis.x * xAxis.y - zAxis.y * xAxis.x) *
                        bounds.y +
                    zAxis * bounds.z;
  Vec3 centre;
  for (int a = 0; a < 3; ++a)
    centre[a] = (float(std::min(pos[a], far[a])) + std::abs(float(far[a] - pos[a])) * 0.5f) * 0.25f;
  return centre;
}

// The face of the joint's cell behind its z axis.
static Vec3 jointPinPosition(const Json::Value& joint) {
  const Vec3i pos = readIntVector(member(joint, "posA"));
  const Vec3i zAxis = readAxis(joint, "zaxisA", 3);
  // Starts at the centre of the cell (an eighth of a metre in on each axis) and steps back half a
  // cell along z. A joint at (0,0,0) with z axis (0,0,1) gives (0.125, 0.125, 0).
  return Vec3(pos) * 0.25f + Vec3(0.125f) - Vec3(zAxis) * 0.125f;
}

void BlueprintVisualization::createBuilderGuide(const std::shared_ptr<ChildShape>& pHost,
                                                const std::string& sBlueprintPath, bool bLenient,
                                                const std::string& sEffectName) {
  // These fields are set before the file is read, so a guide whose blueprint fails to load still
  // has its id, host and effect name.
  m_iId = nextId();
  m_pHost = pHost;
  m_bLenient = bLenient ? 1 : 0;
  m_sEffectName = sEffectName;
  Json::Value blueprint;
  if (!pHost || !loadJsonFile(sBlueprintPath, blueprint)) return;
  // The blueprint is laid into the host body's frame, anchored at the host shape.
  const Quat rotation = pHost->getRotation();
  // The conjugate undoes the rotation only because the host's rotation is a unit quaternion. It
  // expresses the host's position in the host's own axes, which is the offset handed to
  // transformBlueprint together with the rotation.
  const Vec3 offset = glm::conjugate(glm::quat(rotation)) * glm::vec3(pHost->getPosition());
  BlueprintUtil::transformBlueprint(blueprint, offset, rotation);
  m_blueprint = std::move(blueprint);
}

// Takes down everything the last rebuild made and sets the drawing settings of the ghost sets
// again. It leaves m_pPrevious, m_uLastStage and m_bLastComplete alone, because the next rebuild
// needs them to tell what was newly placed.
void BlueprintVisualization::clearGuide() {
  for (GhostShapeSet* pSet : {&m_pending, &m_current, &m_obstruction})
    clearSet(*pSet);
  m_current.uRebuild = 1;
  m_current.uQueueMask = 0xC0000000ull;
  m_current.uStyle = 11;
  // Body indices in this set already count the creation's bodies, so they must not go through
  // m_vecBodyIndexMap as the indices of the blueprint's bodies do.
  m_obstruction.bUseBodyMap = 0;
  m_obstruction.uStyle = 12;
  m_obstruction.uQueueMask = 0x300000000ull;
  m_vecOrderLines.clear();
  m_vecWrongLines.clear();
  m_vecEffectPositions.clear();
  releasePins();
  m_mapHighlights.clear();
  // Static transforms are stored by position in m_vecCreationBodies, so they have to go whenever
  // that list is emptied; kept, they would belong to the wrong bodies after the next rebuild.
  destroyStaticTransforms();
  m_vecCreationBodies.clear();
  m_vecBodyIndexMap.clear();
  m_bNeedsTool = 0;
}

void BlueprintVisualization::releasePins() {
  for (PinEntry& pin : m_vecPins)
    releasePin(pin);
  m_vecPins.clear();
  releasePin(m_toolPin);
}

void BlueprintVisualization::releasePin(PinEntry& pin) {
  // Closed, and let go of: the GUI manager takes the pin down once nothing else holds it.
  if (pin.pInterface) pin.pInterface->close();
  pin = PinEntry();
}

// Acts only on a change of state. updatePins asks for the wanted state of every pin each time it
// runs, and this keeps it from opening or closing an interface again and again.
void BlueprintVisualization::setPinOpen(PinEntry& pin, bool bOpen) {
  if (!pin.pInterface || pin.bOpen == bOpen) return;
  if (bOpen)
    pin.pInterface->open();
  else
    pin.pInterface->close();
  pin.bOpen = bOpen;
}

// Hangs a pin on the creation body that stands for a body of the blueprint. The point is in that
// body's frame, in metres. Nothing is added when the blueprint body has no counterpart or the hook
// makes no pin.
void BlueprintVisualization::addPin(const std::string& sText, const Uuid& icon, int64_t iGhostBody,
                                    const Vec3& point, float fHeight, const char* szLayout, int32_t iWidth,
                                    int32_t iHeight) {
  if (iGhostBody < 0 || size_t(iGhostBody) >= m_vecBodyIndexMap.size()) return;
  // An unmapped body, stored as -1, reads here as 4294967295 and is dropped by the size check that
  // follows.
  const uint32_t uBody = m_vecBodyIndexMap[size_t(iGhostBody)];
  if (uBody >= m_vecCreationBodies.size()) return;
  const BlueprintVisualizationHooks& hooks = getBlueprintVisualizationHooks();
  if (!hooks.createPin) return;
  PinEntry pin;
  pin.pInterface = hooks.createPin(szLayout, iWidth, iHeight);
  if (!pin.pInterface) return;
  pin.pInterface->setHostBody(uint32_t(m_vecCreationBodies[uBody]->getBodyId()), point,
                              Vec3(0.0f, 0.0f, fHeight));
  // Text and image go to the same widget. Part pins pass an image and no text, the numbered pins
  // text and a nil id, and the bearing pin neither, which leaves the layout as it is.
  if (!sText.empty()) pin.pInterface->setText("Icon", sText);
  if (!icon.isNil()) pin.pInterface->setIconImage("Icon", icon);
  pin.pInterface->setMaxRenderDistance(kPinDistance);
  pin.pInterface->setFadeRange(kPinFadeRange);
  // Kept so that updatePins can close the pin while the creation ghost shows this body at its own
  // transform.
  pin.iTransformIndex = int32_t(creationTransformIndex(uBody));
  setPinOpen(pin, true);
  m_vecPins.push_back(std::move(pin));
}

void BlueprintVisualization::addPartPin(const Uuid& uuid, int64_t iGhostBody, const Vec3& point,
                                        bool bScaled) {
  float fHeight = 0.25f;
  if (bScaled && g_rigworkShapeManager != nullptr) {
    const Vec3i bounds = g_rigworkShapeManager->getShapeBounds(uuid).first;
    // The height above the part grows with the diagonal of its bounds: a 2x4x4 part has a diagonal
    // of 6 and gets 6 * 0.04375 = 0.2625 m. A single-cell part keeps the 0.25 m default.
    if (bounds != Vec3i(1, 1, 1)) fHeight = glm::length(glm::vec3(Vec3(bounds))) * 0.04375f;
  }
  addPin("", uuid, iGhostBody, point, fHeight, kPartPinLayout, 50, 68);
}

// Must run after the other pins exist, since it closes them when the tool is not in hand. It hangs
// on the host's body directly and needs no mapping from the blueprint.
void BlueprintVisualization::addToolPin() {
  std::shared_ptr<RigidBody> pHostBody = m_pHost ? m_pHost->getBody() : nullptr;
  const BlueprintVisualizationHooks& hooks = getBlueprintVisualizationHooks();
  if (!pHostBody || !hooks.createPin) return;
  Vec3i min, max;
  pHostBody->getLocalAabb(min, max);
  const Vec3i size = max - min;
  // The middle of the body's bounding box, converted from cells to metres. For min -2 and max 4
  // the size is 6, giving (3 - 2) * 0.25 = 0.25 m.
  Vec3 point;
  for (int a = 0; a < 3; ++a)
    point[a] = (float(std::abs(size[a])) * 0.5f + float(min[a])) * 0.25f;
  m_toolPin.pInterface = hooks.createPin(kToolPinLayout, 68, 98);
  if (!m_toolPin.pInterface) return;
  const float fHeight = glm::length(glm::vec3(Vec3(size))) * 0.0375f;
  m_toolPin.pInterface->setHostBody(uint32_t(pHostBody->getBodyId()), point, Vec3(0.0f, 0.0f, fHeight));
  m_toolPin.pInterface->setIconImage("Icon", kGuideTool);
  m_toolPin.pInterface->setMaxRenderDistance(kPinDistance);
  m_toolPin.pInterface->setFadeRange(kPinFadeRange);
  // Index 0 is the host's body, because updateBuilderGuide puts it first in the list.
  m_toolPin.iTransformIndex = m_vecCreationBodies.empty() ? -1 : int32_t(creationTransformIndex(0));
  // Not opened here: either it asks for the tool or the hints show (the frame update opens it).
  if (!(hooks.isHoldingGuideTool && hooks.isHoldingGuideTool()))
    for (PinEntry& pin : m_vecPins)
      setPinOpen(pin, false);
}

void BlueprintVisualization::updatePins(LineBatch* pArrowLines, LineBatch* pErrorLines) {
  const BlueprintVisualizationHooks& hooks = getBlueprintVisualizationHooks();
  const bool bHolding = hooks.isHoldingGuideTool && hooks.isHoldingGuideTool();
  // Pins for missing parts show regardless of the tool. Once a hint has set m_bNeedsTool, the hint
  // pins show only while the tool is held.
  const bool bShow = m_bNeedsTool == 0 || bHolding;
  // Over the bodies the creation ghost shows at their own transforms the guide shows nothing.
  const std::unordered_set<uint32_t>* pOwn =
      g_rigworkVisualization != nullptr
          ? &g_rigworkVisualization->getCreationVisualization().getOwnTransforms()
          : nullptr;
  auto hidden = [pOwn](int64_t iTransform) {
    return pOwn != nullptr && iTransform >= 0 && pOwn->count(uint32_t(iTransform)) != 0;
  };
  if (m_toolPin.pInterface) setPinOpen(m_toolPin, !(bShow && !hidden(m_toolPin.iTransformIndex)));
  for (PinEntry& pin : m_vecPins)
    setPinOpen(pin, bShow && !hidden(pin.iTransformIndex));
  // Lines are drawn only with the guide tool in hand; the pins above have been brought up to date
  // by then either way.
  if (!bHolding || g_rigworkTransformManager == nullptr) return;
  const uint32_t uMatrices = g_rigworkTransformManager->getMatrixCount();
  auto addLines = [&](const std::vector<ConnectionLine>& vecLines, LineBatch* pBatch) {
    if (pBatch == nullptr) return;
    for (const ConnectionLine& line : vecLines) {
      if (hidden(line.uFromTransform) || hidden(line.uToTransform)) continue;
      // Indices were stored at the last rebuild, so they are checked against the current matrix
      // count before a matrix is read.
      if (line.uFromTransform >= uMatrices || line.uToTransform >= uMatrices) continue;
      if (pBatch->getLineCount() >= LineBatch::s_uMaxLines) return;
      // End points are stored in body space and carried to the world here, so the lines follow
      // moving bodies without a rebuild. The w of 1 makes the translation apply.
      const Vec3 from =
          Vec3(g_rigworkTransformManager->getMatrix(line.uFromTransform) * Vec4(line.fromPoint, 1.0f));
      const Vec3 to =
          Vec3(g_rigworkTransformManager->getMatrix(line.uToTransform) * Vec4(line.toPoint, 1.0f));
      pBatch->addLine({{from.x, from.y, from.z}, {to.x, to.y, to.z}, line.uColor});
    }
  };
  addLines(m_vecOrderLines, pArrowLines);
  addLines(m_vecWrongLines, pErrorLines);
}

// Starts from an empty guide, so each early return below leaves nothing on show. m_pPrevious
// changes only at the end, so after a failed rebuild the next one compares with the last that
// succeeded.
void BlueprintVisualization::updateBuilderGuide() {
  clearGuide();
  auto pResult = std::make_shared<BlueprintMatchResult>();
  std::shared_ptr<RigidBody> pHostBody = m_pHost ? m_pHost->getBody() : nullptr;
  if (!pHostBody || g_rigworkCreationManager == nullptr) return;
  std::set<std::shared_ptr<RigidBody>> setBodies;
  g_rigworkCreationManager->collectConnectedBodies(pHostBody, setBodies);
  // The host goes first and the others follow in set order without repeating it. This order is
  // also the export order, and the body indices in the match result refer to it, so the list must
  // not be reordered after the export.
  m_vecCreationBodies.push_back(pHostBody);
  for (const std::shared_ptr<RigidBody>& pBody : setBodies)
    if (pBody != pHostBody) m_vecCreationBodies.push_back(pBody);
  size_t uShapes = 0;
  for (const std::shared_ptr<RigidBody>& pBody : m_vecCreationBodies)
    uShapes += g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()).size();
  // The count covers all connected bodies and comes before the export and the match, so an
  // oversized creation costs neither. The body list is emptied so that no index can refer to it.
  if (uShapes > kMaxGuideShapes) {
    UTILS::logTextOnce(UTILS::sourcePrefix("BlueprintVisualization", 383) +
                           "The creation contains to many shapes to be visulized as a builder guide. id: " +
                           std::to_string(m_iId),
                       UTILS::LogColour::Error, UTILS::LogFlag::Error);
    m_vecCreationBodies.clear();
    return;
  }
  const BlueprintVisualizationHooks& hooks = getBlueprintVisualizationHooks();
  Json::Value exported;
  if (!hooks.exportCreation || !hooks.exportCreation(m_vecCreationBodies, exported)) {
    m_vecCreationBodies.clear();
    return;
  }
  // The first rebuild compares with an empty result. No earlier entry is found for any shape, so
  // parts already in place when the guide starts cause no placement effects.
  if (!m_pPrevious) m_pPrevious = std::make_shared<BlueprintMatchResult>();
  BlueprintUtil::matchBlueprint(m_blueprint, exported, m_bLenient != 0, true, *pResult);
  // Indexed by blueprint body, giving the index in m_vecCreationBodies. A negative entry turns
  // into a huge number that the readers' range checks reject.
  for (int32_t iBody : pResult->bodyMapping)
    m_vecBodyIndexMap.push_back(uint32_t(iBody));
  for (const auto& [iBody, uKey] : pResult->wrongShapes)
    if (iBody >= 0 && size_t(iBody) < m_vecCreationBodies.size())
      m_mapHighlights[uint32_t(iBody)].insert(uKey);
  buildGuideGhosts(*pResult, *m_pPrevious);
  // The exported document is dropped here: the records that point into it go with it.
  m_pPrevious = std::move(pResult);
}

// What one update of the guide's ghosts works from: the match, the one before it, the stage shown
// and the cells in the way, and what of the stage it found missing.
struct BlueprintVisualization::GuidePass {
  const BlueprintMatchResult& result;
  // Only match flags and cell counts may be read from here. The exported document behind the
  // earlier result is gone, so its pointers into that document must not be followed.
  const BlueprintMatchResult& previous;
  uint32_t uStage = 0;
  CellSet occupied;
  uint32_t uMissingParts = 0, uMissingBlocks = 0, uMissingJoints = 0;
  uint32_t missing() const { return uMissingParts + uMissingBlocks + uMissingJoints; }
  bool anyMissing() const { return uMissingParts != 0 || uMissingBlocks != 0 || uMissingJoints != 0; }
};

// Null both for an index outside the map and for a blueprint body with no counterpart in the
// creation; addEffectAt accepts that null and adds nothing.
RigidBody* BlueprintVisualization::guideBody(int64_t iGhostBody) const {
  if (iGhostBody < 0 || size_t(iGhostBody) >= m_vecBodyIndexMap.size()) return nullptr;
  const uint32_t uBody = m_vecBodyIndexMap[size_t(iGhostBody)];
  return uBody < m_vecCreationBodies.size() ? m_vecCreationBodies[uBody].get() : nullptr;
}

// Only an exact match selects the current set, so a shape of any other stage, earlier or later,
// lands in the pending one.
GhostShapeSet& BlueprintVisualization::stageSet(uint32_t uStage, int32_t iStage) {
  return uint32_t(iStage) == uStage ? m_current : m_pending;
}

// The world position is fixed at the time of the rebuild. clearGuide empties the list, so only
// placements found by the rebuild that finishes a stage are played, not those of earlier rebuilds.
void BlueprintVisualization::addEffectAt(RigidBody* pBody, const Vec3& local) {
  if (pBody != nullptr)
    m_vecEffectPositions.push_back(transformPoint(pBody->getInterpolatedTransform(), local));
}

void BlueprintVisualization::buildGuideGhosts(const BlueprintMatchResult& result,
                                              const BlueprintMatchResult& previous) {
  GuidePass pass{result, previous, uint32_t(result.currentStage), {}};
  const uint32_t uStage = pass.uStage;
  // The order of these calls matters. Obstructions fill pass.occupied, which the missing blocks
  // read; the three missing steps fill the counters that decide whether hints may show; and the
  // hints set m_bNeedsTool, which decides on the tool pin.
  drawObstructions(pass);
  drawWrongConnections(result);
  drawMissingParts(pass);
  drawMissingBlocks(pass);
  drawMissingJoints(pass);
  showConnectionHints(pass);
  if (m_bNeedsTool != 0) addToolPin();
  m_uGuideMissing = pass.missing();
  // Effects where shapes were placed, when a stage is finished and when the guide completes.
  if (!result.complete) {
    // Effects play only when the stage rises, for example from 1 to 2. Falling back to 1 because a
    // part was removed just stores 1, so reaching 2 again plays them again. Completion is handled
    // apart and plays once, until the guide stops being complete.
    if (m_uLastStage < uStage) playPlacementEffects();
    m_uLastStage = uStage;
  } else if (m_bLastComplete == 0) {
    playPlacementEffects();
  }
  m_bLastComplete = result.complete ? 1 : 0;
}

void BlueprintVisualization::drawObstructions(GuidePass& pass) {
  // Blocks in the way, drawn on the creation's own bodies; their cells are not drawn as missing.
  auto obstruct = [&](const Uuid& uuid, const Vec3i& min, const Vec3i& max, int32_t iBody) {
    if (iBody < 0) return;
    // Body 2 needs three entries, hence the plus one.
    m_obstruction.growBodies(size_t(iBody) + 1);
    if (const auto& pGrid = m_obstruction.vecBodies[size_t(iBody)].getOrCreateGrid(0))
      pGrid->addBlock(blockIndex(uuid), min, max - min, 0xFFFFFFFFu);
    for (int32_t x = min.x; x < max.x; ++x)
      for (int32_t y = min.y; y < max.y; ++y)
        for (int32_t z = min.z; z < max.z; ++z)
          pass.occupied.insert(Vec3i(x, y, z));
  };
  for (const auto& box : pass.result.wrongVolumes)
    obstruct(box.uuid, box.min, box.max, box.iBody);
  for (const auto& cell : pass.result.wrongCells)
    obstruct(cell.uuid, cell.cell, cell.cell + Vec3i(1, 1, 1), cell.iBody);
}

void BlueprintVisualization::drawWrongConnections(const BlueprintMatchResult& result) {
  // Wrong connections: a red line from the controller to what it should not drive.
  for (const auto& wrong : result.wrongConnections) {
    // These indices refer directly to the creation's bodies, since a wrong connection exists in
    // the export and not in the blueprint. Both the indices and the record pointers are checked
    // before use.
    if (wrong.iSourceBody < 0 || wrong.iOtherBody < 0 ||
        size_t(wrong.iSourceBody) >= m_vecCreationBodies.size() ||
        size_t(wrong.iOtherBody) >= m_vecCreationBodies.size() || !wrong.pSource || !wrong.pOther)
      continue;
    ConnectionLine line;
    line.uFromTransform = creationTransformIndex(size_t(wrong.iSourceBody));
    line.uToTransform = creationTransformIndex(size_t(wrong.iOtherBody));
    line.uColor = kWrongLineColor;
    line.fromPoint = childCentre(*wrong.pSource, BlueprintUtil::readUuid(member(*wrong.pSource, "shapeId")));
    line.toPoint =
        wrong.bJoint ? jointPinPosition(*wrong.pOther)
                     : childCentre(*wrong.pOther, BlueprintUtil::readUuid(member(*wrong.pOther, "shapeId")));
    m_vecWrongLines.push_back(line);
  }
}

void BlueprintVisualization::drawMissingParts(GuidePass& pass) {
  for (const auto& [uKey, shape] : pass.result.targetShapes) {
    if (shape.pChild == nullptr) continue;
    if (shape.bMatched) {
      // An effect is due only when the last result knew this shape as unmatched, so a part that
      // stays in place does not add one at every rebuild.
      const auto it = pass.previous.targetShapes.find(uKey);
      if (it != pass.previous.targetShapes.end() && !it->second.bMatched)
        addEffectAt(guideBody(shape.iBody), childCentre(*shape.pChild, shape.uuid));
      continue;
    }
    if (shape.iBody < 0) continue;
    GhostShapeSet& target = stageSet(pass.uStage, shape.iStage);
    target.growBodies(size_t(shape.iBody) + 1);
    // readChild must come first in this condition: it adds the ghost for every stage, while the
    // count and the pin are for the current stage only. A child it rejects is not counted as
    // missing and so does not hold back the hints.
    if (readChild(*shape.pChild, target, uint64_t(shape.iBody)) && uint32_t(shape.iStage) == pass.uStage) {
      ++pass.uMissingParts;
      addPartPin(shape.uuid, shape.iBody, childCentre(*shape.pChild, shape.uuid), true);
    }
  }
}

void BlueprintVisualization::drawMissingBlocks(GuidePass& pass) {
  for (size_t n = 0; n < pass.result.targetVolumes.size(); ++n) {
    const BlueprintTargetVolume& volume = pass.result.targetVolumes[n];
    const Vec3i size = volume.max - volume.min;
    // The first factor is widened so that the product is taken in 64 bits: 2000 cells a side make
    // 8,000,000,000, too many for 32. A 2x1x3 block is complete at 6 matched cells.
    const uint64_t uCells = uint64_t(std::abs(int64_t(size.x) * size.y * size.z));
    const bool bComplete = volume.uMatchedCells == uCells;
    if (bComplete) {
      // Volumes have no key and are compared by position in the list, which relies on the matcher
      // listing them in the same order each time for the same blueprint.
      if (n < pass.previous.targetVolumes.size() && pass.previous.targetVolumes[n].uMatchedCells != uCells &&
          volume.pChild != nullptr)
        addEffectAt(guideBody(volume.iBody), blockRecordCentre(*volume.pChild));
      continue;
    }
    // A block that the creation touches is drawn by its missing cells below.
    if (volume.bExpanded || volume.iBody < 0) continue;
    const bool bCurrent = uint32_t(volume.iStage) == pass.uStage;
    GhostShapeSet& target = stageSet(pass.uStage, volume.iStage);
    target.growBodies(size_t(volume.iBody) + 1);
    if (const auto& pGrid = target.vecBodies[size_t(volume.iBody)].getOrCreateGrid(0)) {
      // A block goes in as one box unless something is in the way at the current stage; then it is
      // split into cells so that the occupied ones can be left out.
      if (bCurrent && !pass.occupied.empty())
        addCells(*pGrid, blockIndex(volume.uuid), volume.min, volume.max, pass.occupied);
      else
        pGrid->addBlock(blockIndex(volume.uuid), volume.min, size, 0xFFFFFFFFu);
    }
    if (bCurrent) {
      // A block drawn whole adds one to the count whatever its size, while a block drawn by its
      // cells adds one for each missing cell below.
      ++pass.uMissingBlocks;
      if (volume.pChild != nullptr)
        addPartPin(volume.uuid, volume.iBody, blockRecordCentre(*volume.pChild), false);
    }
  }
  // A block drawn by its missing cells gets one pin, in the middle of those cells.
  std::map<uint32_t, std::pair<Vec3i, Vec3i>> mapCellBoxes;
  for (const auto& [uKey, cell] : pass.result.targetCells) {
    if (cell.uVolume >= pass.result.targetVolumes.size() || cell.iBody < 0) continue;
    const BlueprintTargetVolume& volume = pass.result.targetVolumes[cell.uVolume];
    const bool bCurrent = uint32_t(volume.iStage) == pass.uStage;
    // A cell with an obstruction in it already has its own ghost, so it is neither drawn nor
    // counted here.
    if (bCurrent && pass.occupied.count(cell.cell) != 0) continue;
    GhostShapeSet& target = stageSet(pass.uStage, volume.iStage);
    target.growBodies(size_t(cell.iBody) + 1);
    if (const auto& pGrid = target.vecBodies[size_t(cell.iBody)].getOrCreateGrid(0))
      pGrid->addBlock(blockIndex(volume.uuid), cell.cell, Vec3i(1, 1, 1), 0xFFFFFFFFu);
    if (bCurrent) {
      ++pass.uMissingBlocks;
      // The first cell of a volume sets its box to that one cell; later cells only widen it. The
      // upper corner is exclusive, hence the added (1,1,1).
      auto [it, bNew] = mapCellBoxes.try_emplace(cell.uVolume, cell.cell, cell.cell + Vec3i(1, 1, 1));
      if (!bNew) {
        it->second.first = glm::min(glm::ivec3(it->second.first), glm::ivec3(cell.cell));
        it->second.second = glm::max(glm::ivec3(it->second.second), glm::ivec3(cell.cell + Vec3i(1, 1, 1)));
      }
    }
  }
  for (const auto& [uVolume, box] : mapCellBoxes) {
    const BlueprintTargetVolume& volume = pass.result.targetVolumes[uVolume];
    // Missing cells at x 1 and x 4 give a box from 1 to 5, whose middle is (4 * 0.5 + 1) * 0.25 =
    // 0.75 m.
    Vec3 centre;
    for (int a = 0; a < 3; ++a)
      centre[a] = (float(std::abs(box.second[a] - box.first[a])) * 0.5f + float(box.first[a])) * 0.25f;
    int32_t iBody = -1;
    for (const auto& [uKey, cell] : pass.result.targetCells)
      if (cell.uVolume == uVolume) iBody = cell.iBody;
    addPartPin(volume.uuid, iBody, centre, false);
  }
}

void BlueprintVisualization::drawMissingJoints(GuidePass& pass) {
  for (const auto& [uKey, joint] : pass.result.targetJoints) {
    if (joint.pJoint == nullptr) continue;
    if (joint.bMatched) {
      const auto it = pass.previous.targetJoints.find(uKey);
      if (it != pass.previous.targetJoints.end() && !it->second.bMatched)
        addEffectAt(guideBody(joint.iBodyA), jointPinPosition(*joint.pJoint));
      continue;
    }
    if (joint.iBodyA < 0) continue;
    GhostShapeSet& target = stageSet(pass.uStage, joint.iStage);
    target.growBodies(size_t(joint.iBodyA) + 1);
    GhostPartEntry entry = readJoint(*joint.pJoint);
    // A joint that yields no part id is left out before the count, so it gets no ghost or pin and
    // does not hold back the hints.
    if (entry.uuid.isNil()) continue;
    entry.uBodyIndex = uint64_t(joint.iBodyA);
    target.vecParts.push_back(entry);
    if (uint32_t(joint.iStage) == pass.uStage) {
      ++pass.uMissingJoints;
      addPartPin(entry.uuid, joint.iBodyA, jointPinPosition(*joint.pJoint), false);
    }
  }
}

void BlueprintVisualization::showConnectionHints(GuidePass& pass) {
  // Connections: effects for the ones made since the last update; once the stage's shapes are all
  // placed, the first missing connection is shown (one hint at a time).
  bool bHinted = false;
  for (const auto& [uKey, connection] : pass.result.targetConnections) {
    const auto itFrom = pass.result.targetShapes.find(connection.uSource);
    if (connection.bMatched) {
      const auto itPrevious = pass.previous.targetConnections.find(uKey);
      // A reversal of an existing connection counts as new too. The previous entry must exist as
      // well, so the first rebuild adds no effects for connections already made.
      const bool bNew = itPrevious == pass.previous.targetConnections.end() || !itPrevious->second.bMatched ||
                        itPrevious->second.bReverseMatched != connection.bReverseMatched;
      if (bNew && itPrevious != pass.previous.targetConnections.end() &&
          itFrom != pass.result.targetShapes.end() && itFrom->second.pChild != nullptr)
        addEffectAt(guideBody(itFrom->second.iBody),
                    childCentre(*itFrom->second.pChild, itFrom->second.uuid));
      continue;
    }
    // The loop goes on after the hint is found, because the later connections may still add
    // effects above.
    if (bHinted || pass.anyMissing() || uint32_t(connection.iStage) != pass.uStage) continue;
    // Both ends must be placed and lie on bodies of the creation, or there is nothing to draw the
    // line between; the next connection is then tried.
    if (itFrom == pass.result.targetShapes.end() || !itFrom->second.bMatched ||
        itFrom->second.pChild == nullptr || guideBody(itFrom->second.iBody) == nullptr)
      continue;
    int32_t iToBody = -1;
    Vec3 toPoint;
    if (connection.bJoint) {
      const auto itTo = pass.result.targetJoints.find(connection.uTarget);
      if (itTo == pass.result.targetJoints.end() || !itTo->second.bMatched || itTo->second.pJoint == nullptr)
        continue;
      iToBody = itTo->second.iBodyA;
      toPoint = jointPinPosition(*itTo->second.pJoint);
    } else {
      const auto itTo = pass.result.targetShapes.find(connection.uTarget);
      if (itTo == pass.result.targetShapes.end() || !itTo->second.bMatched || itTo->second.pChild == nullptr)
        continue;
      iToBody = itTo->second.iBody;
      toPoint = childCentre(*itTo->second.pChild, itTo->second.uuid);
    }
    if (guideBody(iToBody) == nullptr) continue;
    ConnectionLine line;
    // The body map is indexed without a check because guideBody has already returned a body for
    // both ends.
    line.uFromTransform = creationTransformIndex(m_vecBodyIndexMap[size_t(itFrom->second.iBody)]);
    line.uToTransform = creationTransformIndex(m_vecBodyIndexMap[size_t(iToBody)]);
    line.uColor = kOrderLineColor;
    line.fromPoint = childCentre(*itFrom->second.pChild, itFrom->second.uuid);
    line.toPoint = toPoint;
    m_vecOrderLines.push_back(line);
    // The two ends numbered, each on the body its end is on.
    addPin("1", Uuid(), itFrom->second.iBody, line.fromPoint, 0.25f, kOrderPinLayout, 30, 44);
    addPin("2", Uuid(), iToBody, line.toPoint, 0.25f, kOrderPinLayout, 30, 44);
    m_bNeedsTool = 1;
    bHinted = true;
  }
  // Reached only when no part is missing and no connection hint is shown, so the two kinds of hint
  // do not mix. Every joint that qualifies gets a pin, not just the first.
  if (!bHinted && !pass.anyMissing())
    for (const auto& [uKey, connection] : pass.result.targetConnections)
      if (uint32_t(connection.iStage) == pass.uStage && connection.bMatched && !connection.bReverseMatched &&
          connection.bJoint) {
        // A bearing turned the wrong way: a pin on it, and the tool is asked for.
        const auto itJoint = pass.result.targetJoints.find(connection.uTarget);
        if (itJoint != pass.result.targetJoints.end() && itJoint->second.bMatched &&
            itJoint->second.pJoint != nullptr && guideBody(itJoint->second.iBodyA) != nullptr)
          addPin("", Uuid(), itJoint->second.iBodyA, jointPinPosition(*itJoint->second.pJoint), 0.125f,
                 kBearingPinLayout, 60, 88);
        m_bNeedsTool = 1;
      }
}

void BlueprintVisualization::playPlacementEffects() const {
  const BlueprintVisualizationHooks& hooks = getBlueprintVisualizationHooks();
  // The world id is tested before the cast, since -1 would otherwise become world 65535.
  if (m_sEffectName.empty() || !hooks.playEffect || m_iWorldId < 0) return;
  for (const Vec3& position : m_vecEffectPositions)
    hooks.playEffect(m_sEffectName, uint16_t(m_iWorldId), position);
}

// The transform index that lines and pins of a creation body refer to. It may create a transform
// on first use; index 0 stands in when the body index is out of range or there is no transform
// manager.
uint32_t BlueprintVisualization::creationTransformIndex(size_t uBody) {
  if (uBody >= m_vecCreationBodies.size()) return 0;
  const RigidBody& body = *m_vecCreationBodies[uBody];
  TransformManager* pTransforms = g_rigworkTransformManager;
  if (pTransforms == nullptr) return 0;
  const uint32_t uId = uint32_t(body.getBodyId());
  if (pTransforms->hasTransform(uId)) return pTransforms->getTransformIndex(uId, TransformKind_Body);
  // A body that does not move has no transform of its own: the guide keeps its placement as one.
  if (m_vecStaticTransforms.size() < m_vecCreationBodies.size())
    m_vecStaticTransforms.resize(m_vecCreationBodies.size());
  // Made once per rebuild and then shared by all lines and pins on this body. clearGuide destroys
  // it, so a body that was moved gets a fresh placement at the next rebuild.
  StaticTransform& entry = m_vecStaticTransforms[uBody];
  if (!entry.bMade) {
    entry.uId = nextStaticTransformId();
    btScalar arrMatrix[16];
    body.getTickTransform().getOpenGLMatrix(arrMatrix);
    Mat4 matrix;
    // Bullet writes the matrix column by column, so column 3, row 0, the x translation, is element
    // 12. Each value is cast because btScalar may be a double.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        matrix[c][r] = float(arrMatrix[c * 4 + r]);
    entry.uIndex = pTransforms->createTransform(entry.uId, TransformKind_Custom, matrix);
    entry.bMade = true;
  }
  return entry.uIndex;
}
