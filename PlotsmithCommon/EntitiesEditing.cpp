// The entity manager's editing operations: copy and paste of entities, transforms and colours,
// replace, reset, rounding, random turns and placements, snapping to the grid and the ground, the
// relations between selected entities and the prefab commands. The context menu and the hotkeys
// call them; each asks for an undo state once it changed something.
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "core/math/RandomPoint.h"
#include "gui/PopUpManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>

namespace plotsmith {

namespace {

// Compared with squared lengths, so it stands for a length of about 0.000345.
constexpr float kEpsilon = 1.1920929e-7f;
// The local Y axis turned onto the world's up axis: the stance of what is modelled y up.
const Quat kYUpOrientation(0.70710677f, 0.70710677f, 0.0f, 0.0f);
const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);
// These two keys let a decal's or a harvestable's single colour share the map that otherwise holds
// an asset's colour slots by name.
constexpr const char* kDecalColorKey = "decal_color";
constexpr const char* kHarvestableColorKey = "hvs_color";

// May be null, so callers check the result before using it.
Plotsmith* editor() { return Plotsmith::pInstance; }

// The rotation an entity stands in unturned, as placement gives it: meshes, shapes, decals and
// prefabs are made z up and stand unturned; a node whose definition asks for y up, and the
// character marker, are stood up by a quarter turn about x.
Quat restOrientation(const Entity& entity) {
  switch (entity.type->getTypeId()) {
  case EntityTypeId_Node: {
    const auto* pNodes = dynamic_cast<const NodeEntityType*>(entity.type);
    const NodeEntityType::NodeInstance* pNode =
        pNodes != nullptr ? pNodes->getNodeInstance(entity.id) : nullptr;
    // A node without an instance or a definition counts as standing unturned.
    return pNode != nullptr && pNode->pDesc != nullptr && pNode->pDesc->bInitYUp ? kYUpOrientation
                                                                                 : kIdentity;
  }
  case EntityTypeId_Character:
    return kYUpOrientation;
  default:
    return kIdentity;
  }
}

// The angle is in radians, as glm takes it.
Quat axisTurn(float fAngle, const Vec3& vAxis) { return glm::angleAxis(fAngle, vAxis); }

// The rotation whose local axes are the three columns.
Quat fromColumns(const Vec3& vX, const Vec3& vY, const Vec3& vZ) {
  // The columns must be perpendicular unit vectors in right-handed order, otherwise the matrix is
  // no rotation. Normalizing only removes rounding error.
  return glm::normalize(glm::quat_cast(glm::mat3(vX, vY, vZ)));
}

// A horizontal X axis for a local Y axis F (X = (F.y, -F.x, 0)); when F stands vertical the
// entity's own X axis laid flat is taken, else the world's.
Vec3 horizontalAxis(const Vec3& vF, const Quat& rotation) {
  // Perpendicular to F by construction, since F.x * F.y - F.y * F.x is 0. F = (0, 1, 0) gives X =
  // (1, 0, 0), the unturned stance.
  Vec3 vX(vF.y, -vF.x, 0.0f);
  if (glm::dot(vX, vX) > kEpsilon) return glm::normalize(vX);
  const Vec3 vOwn = rotation * Vec3(1.0f, 0.0f, 0.0f);
  vX = Vec3(vOwn.x, vOwn.y, 0.0f);
  // The world's X axis is the last resort, for an entity whose own X axis is vertical as well.
  return glm::dot(vX, vX) > kEpsilon ? glm::normalize(vX) : Vec3(1.0f, 0.0f, 0.0f);
}

// The rotation whose local Y axis is F and whose local X axis lies flat.
Quat facing(const Vec3& vF, const Quat& current) {
  // F must have unit length. X cross F gives Z, which makes the three axes right-handed: (1, 0, 0)
  // and (0, 1, 0) give (0, 0, 1).
  const Vec3 vX = horizontalAxis(vF, current);
  return fromColumns(vX, vF, glm::cross(vX, vF));
}

// Halves away from zero.
float roundTo(float fValue, float fStep) { return std::round(fValue / fStep) * fStep; }

// Each angle is rounded on its own, in degrees: with a step of 45, an angle of 100 is 2.22 steps,
// becomes 2 and ends as 90.
Vec3 roundedEuler(const Quat& rotation, float fStep) {
  Vec3 vEuler = quatToEuler(rotation);
  for (int i = 0; i < 3; ++i)
    vEuler[i] = roundTo(vEuler[i], fStep);
  return vEuler;
}

// The scale of a copied transform onto an entity of the scale flags (its own scale in vOwn).
bool pastedScale(uint8_t uFlags, const Vec3& vCopied, const Vec3& vOwn, Vec3& vOut) {
  // False leaves vOut unset, and the callers then keep the entity's own scale.
  if ((uFlags & ScaleFlag::Scalable) == 0) return false;
  // Copied scales are held in whole units, as copySelection multiplies those of quarter-unit
  // entities by 4. A quarter-unit scale of 0.5 is held as 2 and goes back as 0.5 onto its like, or
  // as 2 onto others.
  const float fFactor = (uFlags & ScaleFlag::QuarterUnits) ? 0.25f : 1.0f;
  const bool bUniform = (uFlags & ScaleFlag::Uniform) != 0;
  vOut.x = vCopied.x * fFactor;
  // A fixed height wins over uniform and keeps the entity's own y without the factor. Otherwise
  // uniform spreads the copied x: (2, 3, 4) onto a uniform quarter-unit entity gives (0.5, 0.5,
  // 0.5).
  vOut.y = (uFlags & ScaleFlag::FixedHeight) ? vOwn.y : (bUniform ? vCopied.x : vCopied.y) * fFactor;
  vOut.z = (bUniform ? vCopied.x : vCopied.z) * fFactor;
  return true;
}

} // namespace

// ---- helpers ----

void Entities::requestUndo(uint32_t uChangeBits) const {
  // Without an editor there is no undo history to serve, and the edit itself still stands.
  if (Plotsmith* pEditor = editor()) {
    pEditor->requestUndoSnapshot(uChangeBits);
    pEditor->markChanged(uChangeBits);
  }
}

// A linear congruential generator that advances the shared state with each call. Bits 16 to 30
// give 0 to 32767, as the lowest bits repeat too soon: state 1 becomes 2745024 and returns 41.
int Entities::nextRandom() {
  m_uRandomState = m_uRandomState * 214013u + 2531011u;
  return int((m_uRandomState >> 16) & 0x7FFFu);
}

// The factor is a full turn divided by 32767, so the result runs from 0 to 2 pi radians, both ends
// included.
float Entities::randomAngle() { return float(nextRandom()) * 0.00019175345f; }

// For the operations that work out pivot transforms themselves instead of going through
// transformSelection. The edit transform is read back after the write, so that the icon follows
// the new place.
void Entities::setPivot(Entity entity, const Transform& transform) {
  entity.type->setPivotWorldTransform(entity.id, transform);
  updateEntityIcon(entity, getEditTransform(entity));
  markRefresh(ChangeFlag::Transforms);
}

// Gives an empty entity when there is no editor, so callers test exists() before using it.
Entity Entities::gridEntity() const {
  Plotsmith* pEditor = editor();
  return pEditor != nullptr ? pEditor->getGridEntity() : Entity();
}

// ---- copy and paste ----

void Entities::copySelection() {
  // An empty selection keeps what was copied before.
  if (m_vecSelection.empty()) return;
  m_vecClipboard.clear();
  m_vecCopiedTransforms.clear();
  for (const Entity& entity : m_vecSelection) {
    if (!entity.exists()) continue;
    EntityCreateArgs args;
    // An entity that yields no create arguments still has its transform copied below. The two
    // lists can differ in length and must not be paired by index.
    if (entity.type->makeCreateArgs(entity.id, args)) m_vecClipboard.push_back(args);
    Transform transform = getEditTransform(entity);
    // Brings quarter units to whole units, so that pastedScale can convert to whatever the
    // receiving entity uses.
    if (entity.type->getScaleFlags(entity.id) & ScaleFlag::QuarterUnits)
      transform.setScale(transform.getScale() * 4.0f);
    m_vecCopiedTransforms.push_back(transform);
  }
}

// Takes the colours of the active entity only. The map is replaced as a whole once an instance is
// found; in every other case the colours copied earlier stay.
void Entities::copyColors() {
  const Entity active = getActiveEntity();
  if (!active.exists()) return;
  switch (active.type->getTypeId()) {
  case EntityTypeId_Asset:
    if (const auto* pAssets = dynamic_cast<const AssetEntityType*>(active.type))
      if (const AssetEntityType::EditorAssetInstance* pInstance = pAssets->getAssetInstance(active.id))
        m_mapCopiedColors = pInstance->colorMap;
    return;
  case EntityTypeId_Decal:
    // findInstance's result has to be cast to the decal's instance type by hand, so the kind is
    // checked first.
    if (dynamic_cast<const DecalEntityType*>(active.type) != nullptr)
      if (const auto* pDecal = static_cast<const DecalInstance*>(active.type->findInstance(active.id)))
        m_mapCopiedColors = {{kDecalColorKey, packDecalColour(pDecal->arrColour)}};
    return;
  case EntityTypeId_Harvestable:
    if (dynamic_cast<const HarvestableEntityType*>(active.type) != nullptr)
      if (const auto* pHarvestable =
              static_cast<const HarvestableEntityType::HarvestableInstance*>(active.harvestableInstance()))
        m_mapCopiedColors = {{kHarvestableColorKey, pHarvestable->uColor}};
    return;
  default:
    return;
  }
}

void Entities::paste(const Vec3& vPoint) {
  if (m_vecClipboard.empty()) return;
  clearSelection();
  // The mean of the copied positions is moved to the point, which keeps the arrangement: x = 2 and
  // x = 6 have their centre at 4, and pasted at 10 they land at 8 and 12.
  Vec3 vCentre(0.0f);
  for (const EntityCreateArgs& args : m_vecClipboard)
    vCentre += args.transform.getPosition();
  vCentre /= float(m_vecClipboard.size());
  for (const EntityCreateArgs& entry : m_vecClipboard) {
    // Changes a copy, so the clipboard keeps its positions and can be pasted again elsewhere.
    EntityCreateArgs args = entry;
    args.transform.setPosition(args.transform.getPosition() - vCentre + vPoint);
    selectEntity(createEntity(args), true);
  }
  requestUndo(ChangeFlag::Entities | ChangeFlag::Selection);
}

void Entities::replaceSelection() {
  if (m_vecClipboard.empty() || m_vecSelection.empty()) return;
  std::vector<Transform> vecPlaces;
  // Walks a copy, since destroying entities may change the selection. Each place has to be read
  // before its entity is gone.
  for (const Entity& entity : std::vector<Entity>(m_vecSelection)) {
    if (!entity.exists()) continue;
    vecPlaces.push_back(getEditTransform(entity));
    destroyEntity(entity, true);
  }
  clearSelection();
  for (const Transform& place : vecPlaces) {
    // Every place receives the last clipboard entry, however many were copied.
    EntityCreateArgs args = m_vecClipboard.back();
    const Entity created = createEntity(args);
    if (!created.exists()) continue;
    // Overrides the position, rotation and scale from the create arguments with those of the
    // entity that stood here.
    setEditTransform(created, place);
    markRefresh(0);
    selectEntity(created, true);
  }
  requestUndo(ChangeFlag::Entities | ChangeFlag::Selection);
}

void Entities::pasteTransform() {
  if (m_vecCopiedTransforms.empty()) return;
  // The first of the copied transforms serves the whole selection, so all its entities end at the
  // same position.
  const Transform copied = m_vecCopiedTransforms.front();
  transformSelectionWithEntity([&copied](Transform& transform, Entity entity) {
    Vec3 vScale;
    // The entity's present scale goes in as well, because a fixed height is kept from it.
    if (pastedScale(entity.type->getScaleFlags(entity.id), copied.getScale(), transform.getScale(), vScale))
      transform.setScale(vScale);
    transform.setPosition(copied.getPosition());
    transform.setRotation(copied.getRotation());
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::pastePosition() {
  if (m_vecCopiedTransforms.empty()) return;
  const Vec3 vPosition = m_vecCopiedTransforms.front().getPosition();
  transformSelection([&vPosition](Transform& transform) { transform.setPosition(vPosition); });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::pasteRotation() {
  if (m_vecCopiedTransforms.empty()) return;
  const Quat rotation = m_vecCopiedTransforms.front().getRotation();
  transformSelection([&rotation](Transform& transform) { transform.setRotation(rotation); });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::pasteScale() {
  if (m_vecCopiedTransforms.empty()) return;
  // Taken in whole units; pastedScale fits it to each entity's scale flags, and position and
  // rotation stay.
  const Vec3 vCopied = m_vecCopiedTransforms.front().getScale();
  transformSelectionWithEntity([&vCopied](Transform& transform, Entity entity) {
    Vec3 vScale;
    if (pastedScale(entity.type->getScaleFlags(entity.id), vCopied, transform.getScale(), vScale))
      transform.setScale(vScale);
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::pasteColors() {
  if (m_mapCopiedColors.empty()) return;
  // Both lookups are done once before the loop. A missing key makes the loop pass over the decals
  // or the harvestables.
  const auto decal = m_mapCopiedColors.find(kDecalColorKey);
  const auto harvestable = m_mapCopiedColors.find(kHarvestableColorKey);
  const Entity active = getActiveEntity();
  for (const Entity& entity : m_vecSelection) {
    if (!entity.exists()) continue;
    const EntityTypeId eTypeId = entity.type->getTypeId();
    if (auto* pAssets =
            eTypeId == EntityTypeId_Asset ? dynamic_cast<AssetEntityType*>(entity.type) : nullptr) {
      AssetEntityType::EditorAssetInstance* pInstance = pAssets->getAssetInstance(entity.id);
      if (pInstance == nullptr) continue;
      // Only the slots the asset has take a copied colour; none is added.
      for (const auto& [sKey, uColor] : m_mapCopiedColors)
        if (auto it = pInstance->colorMap.find(sKey); it != pInstance->colorMap.end()) it->second = uColor;
      // The colour map was written directly, so the instance has to be told to take the new
      // colours over.
      pAssets->refreshInstance(entity.id);
      // The active entity's colours have just changed beneath the slot chosen for editing, so that
      // choice is dropped.
      if (entity == active) {
        if (Plotsmith* pEditor = editor()) pEditor->m_sColorSlotName.clear();
        AssetEntityType::s_iColorEditIndex = -1;
      }
    } else if (eTypeId == EntityTypeId_Decal && decal != m_mapCopiedColors.end() &&
               dynamic_cast<DecalEntityType*>(entity.type) != nullptr) {
      // The map holds a decal's colour packed into one number, as copyColors stored it, and it is
      // unpacked again here.
      if (auto* pDecal = static_cast<DecalInstance*>(entity.type->findInstance(entity.id)))
        pDecal->arrColour = unpackDecalColour(decal->second);
    } else if (eTypeId == EntityTypeId_Harvestable && harvestable != m_mapCopiedColors.end()) {
      if (auto* pHarvestables = dynamic_cast<HarvestableEntityType*>(entity.type))
        pHarvestables->setColor(entity.id, harvestable->second);
    }
  }
  requestUndo(ChangeFlag::Entities);
}

void Entities::selectAll() {
  clearSelection();
  // Passes a copy, so selectEntities does not walk the manager's own list while it works.
  selectEntities(std::vector<Entity>(m_vecEntities));
}

// ---- reset and rounding ----

void Entities::resetTransform() {
  if (m_vecSelection.empty()) return;
  transformSelectionWithEntity([](Transform& transform, Entity entity) {
    // For quarter-unit entities a scale of 0.25 is the normal size, where others have 1.
    const bool bQuarter = (entity.type->getScaleFlags(entity.id) & ScaleFlag::QuarterUnits) != 0;
    transform.setScale(Vec3(bQuarter ? 0.25f : 1.0f));
    transform.setRotation(restOrientation(entity));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::resetRotation() {
  if (m_vecSelection.empty()) return;
  // Needs the entity as well as its transform, because the unturned stance depends on the entity's
  // kind.
  transformSelectionWithEntity(
      [](Transform& transform, Entity entity) { transform.setRotation(restOrientation(entity)); });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::resetScale() {
  if (m_vecSelection.empty()) return;
  transformSelectionWithEntity([](Transform& transform, Entity entity) {
    const bool bQuarter = (entity.type->getScaleFlags(entity.id) & ScaleFlag::QuarterUnits) != 0;
    transform.setScale(Vec3(bQuarter ? 0.25f : 1.0f));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::roundTransform() {
  if (m_vecSelection.empty()) return;
  // Turns to steps of 45 degrees and moves to steps of 0.25, leaving the scale alone. A coordinate
  // of 1.13 is 4.52 steps, becomes 5 and ends as 1.25.
  transformSelection([](Transform& transform) {
    transform.setRotation(eulerToQuat(roundedEuler(transform.getRotation(), 45.0f)));
    const Vec3& p = transform.getPosition();
    transform.setPosition(Vec3(roundTo(p.x, 0.25f), roundTo(p.y, 0.25f), roundTo(p.z, 0.25f)));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::roundRotation(float fStepDegrees) {
  // The step is a divisor, so zero is refused; written this way, the test refuses negative steps
  // and NaN too.
  if (m_vecSelection.empty() || !(fStepDegrees > 0.0f)) return;
  transformSelection([fStepDegrees](Transform& transform) {
    transform.setRotation(eulerToQuat(roundedEuler(transform.getRotation(), fStepDegrees)));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::roundPosition(float fStep) {
  if (m_vecSelection.empty() || !(fStep > 0.0f)) return;
  transformSelection([fStep](Transform& transform) {
    // The new vector is complete before setPosition runs, so p is no longer needed if it refers
    // into the transform being changed.
    const Vec3& p = transform.getPosition();
    transform.setPosition(Vec3(roundTo(p.x, fStep), roundTo(p.y, fStep), roundTo(p.z, fStep)));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::roundScale() {
  if (m_vecSelection.empty()) return;
  transformSelection([](Transform& transform) {
    // Forty steps to the unit, each 0.025 wide: 1.03 becomes 41.2, then 41, and ends as 1.025.
    const Vec3& s = transform.getScale();
    transform.setScale(Vec3(std::round(40.0f * s.x), std::round(40.0f * s.y), std::round(40.0f * s.z)) *
                       0.025f);
  });
  requestUndo(ChangeFlag::Transforms);
}

// ---- random turns ----

void Entities::randomRotation() {
  if (m_vecSelection.empty()) return;
  transformSelection([this](Transform& transform) {
    // Drawn in separate declarators to fix their order. Inside the product below, the order of the
    // calls would be up to the compiler, and the same state could give different turns.
    const float fA = randomAngle(), fB = randomAngle(), fC = randomAngle();
    // The rightmost factor acts first: about z, then y, then x. The former rotation is replaced,
    // not added to.
    transform.setRotation(axisTurn(fA, Vec3(1, 0, 0)) * axisTurn(fB, Vec3(0, 1, 0)) *
                          axisTurn(fC, Vec3(0, 0, 1)));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::randomRotationX() {
  if (m_vecSelection.empty()) return;
  // The turn replaces the former rotation and starts from no rotation at all, not from the stance
  // of the entity's kind.
  transformSelection(
      [this](Transform& transform) { transform.setRotation(axisTurn(randomAngle(), Vec3(1, 0, 0))); });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::randomRotationY() {
  if (m_vecSelection.empty()) return;
  // Standing as placed, turned about the world's up axis (as placement's random yaw turns it).
  transformSelectionWithEntity([this](Transform& transform, Entity entity) {
    // With the turn on the left it acts after the stance, hence about the world's axis.
    transform.setRotation(axisTurn(randomAngle(), Vec3(0, 0, 1)) * restOrientation(entity));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::randomRotationZ() {
  if (m_vecSelection.empty()) return;
  // Standing as placed, turned about its own z axis.
  transformSelectionWithEntity([this](Transform& transform, Entity entity) {
    // With the turn on the right it acts before the stance, hence about the local axis. For a kind
    // stood up by the quarter turn about x, that axis lies flat in the world.
    transform.setRotation(restOrientation(entity) * axisTurn(randomAngle(), Vec3(0, 0, 1)));
  });
  requestUndo(ChangeFlag::Transforms);
}

// ---- the grid ----

void Entities::moveToGrid() {
  const Entity grid = gridEntity();
  if (m_vecSelection.empty() || !grid.exists()) return;
  const Vec3 vGrid = grid.type->getPivotWorldTransform(grid.id).getPosition();
  // Only existing entities count, as others have no position and would falsify the mean.
  std::vector<Entity> vecExisting;
  for (const Entity& entity : m_vecSelection)
    if (entity.exists()) vecExisting.push_back(entity);
  // A single entity goes straight onto the grid's position; several are shifted together below.
  if (vecExisting.size() <= 1) {
    transformSelection([&vGrid](Transform& transform) { transform.setPosition(vGrid); });
  } else {
    Vec3 vCentre(0.0f);
    for (const Entity& entity : vecExisting)
      vCentre += entity.type->getPivotWorldTransform(entity.id).getPosition();
    vCentre /= float(vecExisting.size());
    // One shared shift keeps the distances between the entities: x = 1 and x = 3 with the grid at
    // 10 end at 9 and 11.
    transformSelection(
        [&](Transform& transform) { transform.setPosition(transform.getPosition() - vCentre + vGrid); });
  }
  requestUndo(ChangeFlag::Transforms);
}

void Entities::moveToGridAxes(bool bX, bool bY, bool bZ) {
  const Entity grid = gridEntity();
  if (m_vecSelection.empty() || !grid.exists()) return;
  const Vec3 vGrid = grid.type->getPivotWorldTransform(grid.id).getPosition();
  transformSelection([&](Transform& transform) {
    // Axes not asked for keep their coordinate. There is no centring here, so on a chosen axis all
    // entities get the grid's own value.
    Vec3 p = transform.getPosition();
    if (bX) p.x = vGrid.x;
    if (bY) p.y = vGrid.y;
    if (bZ) p.z = vGrid.z;
    transform.setPosition(p);
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::placeSelectionAroundGrid(
    const std::function<Vec3(const Vec3& vCentre, float fRadius)>& fnPlace) {
  const Entity grid = gridEntity();
  if (m_vecSelection.empty() || !grid.exists()) return;
  const Transform gridPivot = grid.type->getPivotWorldTransform(grid.id);
  const Vec3 vGrid = gridPivot.getPosition();
  // The grid's x scale serves as the radius; its y and z scales are not looked at.
  const float fRadius = gridPivot.getScale().x;
  // The placing function is called anew for every entity, so each can get a point of its own.
  transformSelection([&](Transform& transform) { transform.setPosition(fnPlace(vGrid, fRadius)); });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::randomInSphere() { placeSelectionAroundGrid(randomPointInSphere); }

void Entities::randomOnZPlane() {
  placeSelectionAroundGrid([this](const Vec3& vGrid, float fRadius) {
    // Two numbers are drawn per entity, the angle first. The factor for the distance is 1 / 32767,
    // which turns 0 to 32767 into 0 to 1 times the radius.
    const float fAngle = randomAngle();
    // Even in distance, so denser towards the middle.
    const float fDistance = float(nextRandom()) * 3.0518509e-5f * fRadius;
    // Angle 0 points along y, as the sine goes to x. The height is the grid's, whatever the
    // entity's was.
    return Vec3(vGrid.x + fDistance * std::sin(fAngle), vGrid.y + fDistance * std::cos(fAngle), vGrid.z);
  });
}

// ---- other placement ----

void Entities::centerSelection() {
  std::vector<Entity> vecExisting;
  for (const Entity& entity : m_vecSelection)
    if (entity.exists()) vecExisting.push_back(entity);
  // A lone entity is its own centre, so there is nothing to do and no undo state is asked for.
  if (vecExisting.size() < 2) return;
  Vec3 vCentre(0.0f);
  for (const Entity& entity : vecExisting)
    vCentre += entity.type->getPivotWorldTransform(entity.id).getPosition();
  vCentre /= float(vecExisting.size());
  // Unlike moveToGrid, this puts all entities on the very same point, their mean position.
  transformSelection([&vCentre](Transform& transform) { transform.setPosition(vCentre); });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::moveToOrigin() {
  const Entity active = getActiveEntity();
  if (!active.exists()) return;
  // Read before anything moves, since the active entity is shifted too. It lands on the origin and
  // the others keep their distance from it.
  const Vec3 vOffset = getEditTransform(active).getPosition();
  transformSelection(
      [&vOffset](Transform& transform) { transform.setPosition(transform.getPosition() - vOffset); });
  requestUndo(ChangeFlag::Transforms);
}

namespace {

// The ground straight below or above the point: the closest hit of the ground's filter (group 1,
// mask 1) on the vertical line through it.
bool groundOnVertical(const Vec3& vPoint, Vec3& vHit, Vec3& vNormal) {
  Plotsmith* pEditor = editor();
  btCollisionWorld* pWorld = pEditor != nullptr ? pEditor->getCollisionWorld().getWorld() : nullptr;
  if (pWorld == nullptr) return false;
  // The ray runs downwards from z = 10000, so the closest hit is the topmost surface on the line,
  // even when the point lies beneath it.
  const btVector3 from(vPoint.x, vPoint.y, 10000.0f), to(vPoint.x, vPoint.y, -10000.0f);
  btCollisionWorld::ClosestRayResultCallback callback(from, to);
  // Bullet tests both sides: an object is hit only if its group has bit 1 and its own mask accepts
  // group 1.
  callback.m_collisionFilterGroup = 1;
  callback.m_collisionFilterMask = 1;
  pWorld->rayTest(from, to, callback);
  // Without a hit the two outputs stay untouched, so callers must look at the result first.
  if (!callback.hasHit()) return false;
  vHit = Vec3(callback.m_hitPointWorld.x(), callback.m_hitPointWorld.y(), callback.m_hitPointWorld.z());
  vNormal = Vec3(callback.m_hitNormalWorld.x(), callback.m_hitNormalWorld.y(), callback.m_hitNormalWorld.z());
  return true;
}

} // namespace

void Entities::moveToGround() {
  if (m_vecSelection.empty()) return;
  transformSelection([](Transform& transform) {
    Vec3 vHit(0.0f), vNormal(0.0f);
    // An entity with no ground on its vertical line stays where it is.
    if (groundOnVertical(transform.getPosition(), vHit, vNormal)) transform.setPosition(vHit);
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::moveToGroundAndRotate() {
  if (m_vecSelection.empty()) return;
  transformSelection([](Transform& transform) {
    Vec3 vHit(0.0f), vNormal(0.0f);
    // A normal of zero length has no direction and cannot be normalized, so such a hit counts as
    // none.
    if (!groundOnVertical(transform.getPosition(), vHit, vNormal) || !(glm::dot(vNormal, vNormal) > 0.0f))
      return;
    const Vec3 vN = glm::normalize(vNormal);
    const Vec3 vX0 = glm::normalize(transform.getRotation() * Vec3(1.0f, 0.0f, 0.0f));
    // The normal is to become the local Y axis, so Z has to be perpendicular to it. The cross
    // product shrinks to nothing when both vectors are parallel, hence the tests below.
    Vec3 vZ = glm::cross(vN, vX0);
    // An X axis along the normal gives no plane to stand in: the entity's own Z axis takes its place.
    if (!(glm::dot(vZ, vZ) > kEpsilon)) vZ = glm::cross(vN, transform.getRotation() * Vec3(0.0f, 0.0f, 1.0f));
    // With no usable axis the entity is neither turned nor moved, as the position is set last.
    if (!(glm::dot(vZ, vZ) > kEpsilon)) return;
    vZ = glm::normalize(vZ);
    // X as normal cross Z completes a right-handed set, which fromColumns needs.
    const Vec3 vX = glm::normalize(glm::cross(vN, vZ));
    transform.setRotation(fromColumns(vX, vN, vZ));
    transform.setPosition(vHit);
  });
  requestUndo(ChangeFlag::Transforms);
}

// ---- relations between selected entities ----

void Entities::lookAt() {
  if (m_vecSelection.size() < 2) return;
  // The last entity selected is the target. It keeps its rotation, and the others turn their local
  // Y axis towards it.
  const Entity target = m_vecSelection.back();
  if (!target.exists()) return;
  const Vec3 vTarget = target.type->getPivotWorldTransform(target.id).getPosition();
  for (size_t u = 0; u + 1 < m_vecSelection.size(); ++u) {
    const Entity entity = m_vecSelection[u];
    if (!entity.exists()) continue;
    Transform transform = entity.type->getPivotWorldTransform(entity.id);
    const Vec3 vD = vTarget - transform.getPosition();
    // An entity on the target's position has no direction to look in, and the division by the
    // length below would fail.
    if (glm::dot(vD, vD) <= kEpsilon) continue;
    transform.setRotation(facing(vD / glm::length(vD), transform.getRotation()));
    setPivot(entity, transform);
  }
  requestUndo(ChangeFlag::Transforms);
}

void Entities::resetTilt() {
  if (m_vecSelection.empty()) return;
  transformSelection([](Transform& transform) {
    // The direction of the local Y axis is kept and only the roll about it goes, so that the local
    // X axis lies flat again.
    const Vec3 vF = glm::normalize(transform.getRotation() * Vec3(0.0f, 1.0f, 0.0f));
    transform.setRotation(facing(vF, transform.getRotation()));
  });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::resetCameraRotation() {
  if (m_vecSelection.empty()) return;
  // Gives every kind the identity rotation, where resetRotation would stand some kinds up.
  transformSelection([](Transform& transform) { transform.setRotation(kIdentity); });
  requestUndo(ChangeFlag::Transforms);
}

void Entities::blendBetween(bool bPosition, bool bRotation, bool bScale) {
  std::vector<Entity> vecExisting;
  for (const Entity& entity : m_vecSelection)
    if (entity.exists()) vecExisting.push_back(entity);
  const size_t n = vecExisting.size();
  // With fewer than three there is nothing between the ends, and this also keeps the divisor n - 1
  // above zero.
  if (n < 3) return;
  const Transform a = vecExisting.front().type->getPivotWorldTransform(vecExisting.front().id);
  const Transform b = vecExisting.back().type->getPivotWorldTransform(vecExisting.back().id);
  // The two ends stay as they are and the rest are spread evenly in selection order: with five
  // entities the shares are 0.25, 0.5 and 0.75.
  for (size_t i = 1; i + 1 < n; ++i) {
    const float fT = float(i) / float(n - 1);
    const Entity entity = vecExisting[i];
    // Starts from the entity's own transform, so that a part not asked for keeps its value.
    Transform transform = entity.type->getPivotWorldTransform(entity.id);
    if (bPosition) transform.setPosition((1.0f - fT) * a.getPosition() + fT * b.getPosition());
    // slerp turns at an even rate and takes the shorter way round between the two rotations.
    if (bRotation) transform.setRotation(glm::slerp(a.getRotation(), b.getRotation(), fT));
    if (bScale) transform.setScale((1.0f - fT) * a.getScale() + fT * b.getScale());
    setPivot(entity, transform);
  }
  requestUndo(ChangeFlag::Transforms);
}

void Entities::placeInBetween() { blendBetween(true, true, false); }
void Entities::placeInBetweenPosition() { blendBetween(true, false, false); }
void Entities::placeInBetweenRotation() { blendBetween(false, true, false); }
void Entities::placeInBetweenScale() { blendBetween(false, false, true); }

void Entities::correctTangent() {
  // Only the first three selected matter, and their order counts: the third is placed to continue
  // the step from the first to the second. Its scale is kept.
  if (m_vecSelection.size() < 3) return;
  const Entity first = m_vecSelection[0], second = m_vecSelection[1], third = m_vecSelection[2];
  if (!first.exists() || !second.exists() || !third.exists()) return;
  const Transform a = first.type->getPivotWorldTransform(first.id);
  const Transform b = second.type->getPivotWorldTransform(second.id);
  Transform transform = third.type->getPivotWorldTransform(third.id);
  // The second position plus the step that led to it: x = 1 and x = 3 give 5.
  transform.setPosition(2.0f * b.getPosition() - a.getPosition());
  // A share of 2 carries the turn as far again beyond the second: 0 and 20 degrees about one axis
  // give 40. For nearly equal rotations glm mixes linearly, which can leave unit length, hence the
  // normalizing.
  transform.setRotation(glm::normalize(glm::slerp(a.getRotation(), b.getRotation(), 2.0f)));
  setPivot(third, transform);
  requestUndo(ChangeFlag::Transforms);
}

// ---- prefabs ----

void Entities::unprefabSelection() {
  auto* pPrefabs = dynamic_cast<PrefabEntityType*>(getKind(EntityTypeId_Prefab));
  if (pPrefabs == nullptr) return;
  // The ids are gathered first, because dissolving a prefab may change the selection that is being
  // walked.
  std::vector<uint32_t> vecIds;
  for (const Entity& entity : m_vecSelection)
    if (entity.exists() && entity.type == pPrefabs) vecIds.push_back(entity.id);
  if (vecIds.empty()) return;
  for (uint32_t uId : vecIds)
    pPrefabs->unprefab(uId);
  requestUndo(ChangeFlag::Entities);
}

void Entities::promptCreatePrefab() {
  if (g_rigworkPopUpManager == nullptr) return;
  // The callback holds this object's pointer, so the manager has to live for as long as the pop-up
  // can still answer.
  g_rigworkPopUpManager->postInput(
      "Create Prefab", [this](const std::string& sName) { savePrefabAs(sName); }, 100);
}

} // namespace plotsmith
