// The editor core's hotkey and wheel actions, its tool modes, framing the selection, and the
// per-frame input gates, undo keys and undo-state timing.
#include <algorithm>
#include <cstring>

#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/Log.h"
#include "core/dd/DynamicDataResource.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <MyGUI.h>

namespace plotsmith {

bool Plotsmith::cameraFlying() const { return m_pCamera->isFlying(); }

void Plotsmith::bindHotkeyActions() {
  Hotkeys& keys = *m_pHotkeys;
  keys.setAction(
      Hotkeys::FocusSelection, [this] { focusSelection(false); }, false);
  keys.setAction(
      Hotkeys::FocusLastSelected, [this] { focusSelection(true); }, false);
  keys.setAction(
      Hotkeys::DeleteSelection,
      [this] {
        if (m_toolState.uToolMode != 4) return;
        m_pEntities->deleteSelection();
        m_placedEntity = Entity();
        m_toolState.bIdle = true;
      },
      false);
  keys.setAction(
      Hotkeys::NewTile, [this] { m_pInterface->openNewTileWindow(); }, true);
  keys.setAction(
      Hotkeys::Save, [this] { save(); }, false);
  keys.setAction(
      Hotkeys::SaveAs, [this] { m_pInterface->openSaveAsPrompt(); }, true);
  keys.setAction(
      Hotkeys::Open, [this] { m_pInterface->openOpenTileWindow(); }, true);
  for (int i = 0; i < 3; ++i)
    keys.setAction(
        Hotkeys::Translate + i,
        [this, i] {
          if (!cameraFlying()) m_iTransformMode = i;
          m_bChanged = true;
        },
        false);
  static constexpr int kToolOfKey[] = {4, 0, 1, 2, 3};
  for (int i = 0; i < 5; ++i)
    keys.setAction(
        Hotkeys::EntityTool + i,
        [this, i] {
          if (!cameraFlying()) setToolMode(kToolOfKey[i]);
        },
        false);
  keys.setAction(
      Hotkeys::ToggleInfoBox,
      [this] {
        m_pInterface->m_bInfoBoxHidden = !m_pInterface->m_bInfoBoxHidden;
        m_bChanged = true;
      },
      true);
  keys.setAction(
      Hotkeys::ToggleOutliner, [this] { m_pInterface->toggleOutliner(); }, true);
  keys.setAction(
      Hotkeys::ToggleVoxelMeshes, [this] { toggleVoxelMeshes(); }, true);
  keys.setAction(
      Hotkeys::ToggleSnap,
      [this] {
        if (cameraFlying()) return;
        m_bSnap = !m_bSnap;
        m_bChanged = true;
      },
      false);
  keys.setAction(
      Hotkeys::TransformAroundOrigin, [this] { m_pEntities->setOriginMode(!m_pEntities->getOriginMode()); },
      true);
  keys.setAction(
      Hotkeys::ToggleGrid, [this] { toggleGridEntity(); }, true);
  keys.setAction(
      Hotkeys::Connect,
      [this] {
        m_toolState.uConnectState = 0;
        m_bChanged = true;
      },
      true);
  keys.setWheelAction(
      Hotkeys::WheelMoveCamera,
      [this](int32_t iSteps, int32_t) {
        if (cameraFlying() || m_toolState.uToolMode < 4) return;
        m_pCamera->stopFocus();
        m_pCamera->m_position += 2.0f * float(iSteps) * m_pCamera->getBackVector();
      },
      true);
  keys.setWheelAction(
      Hotkeys::WheelFlySpeed,
      [this](int32_t iSteps, int32_t) {
        if (!cameraFlying()) return;
        m_pCamera->m_fSpeed = std::clamp(m_pCamera->m_fSpeed - 0.2f * float(iSteps), 0.3f, 6.0f);
      },
      true);
  keys.setWheelAction(
      Hotkeys::WheelBrushStrength,
      [this](int32_t iSteps, int32_t) {
        if (cameraFlying() || m_toolState.uToolMode > 3) return;
        m_groundPaint.iStrength = std::clamp(m_groundPaint.iStrength - iSteps, 0, 100);
        m_bChanged = true;
      },
      false);
  keys.setWheelAction(
      Hotkeys::WheelBrushSize,
      [this](int32_t iSteps, int32_t) {
        if (cameraFlying() || m_toolState.uToolMode > 3) return;
        m_groundPaint.iSize = std::clamp(m_groundPaint.iSize - iSteps, 0, 10000);
        m_bChanged = true;
      },
      false);
}

bool Plotsmith::s_bVoxelMeshesHidden = false;

void Plotsmith::toggleVoxelMeshes() {
  s_bVoxelMeshesHidden = !s_bVoxelMeshesHidden;
  auto* pMeshes = m_pEntities->getEntityType<VoxelMeshEntityType>();
  if (pMeshes == nullptr) return;
  // A prefab's children may be prefabs again; the file checks keep the nesting finite.
  std::vector<Entity> vecPending(m_pEntities->getSelection().rbegin(), m_pEntities->getSelection().rend());
  while (!vecPending.empty()) {
    const Entity entity = vecPending.back();
    vecPending.pop_back();
    if (!entity.exists()) continue;
    if (entity.type == pMeshes) {
      pMeshes->setInstanceHidden(entity.id, s_bVoxelMeshesHidden);
    } else if (entity.type->getTypeId() == EntityTypeId_Prefab) {
      if (const auto* pPrefab = static_cast<const PrefabInstance*>(entity.type->findInstance(entity.id)))
        vecPending.insert(vecPending.end(), pPrefab->children.rbegin(), pPrefab->children.rend());
    }
  }
  m_bChanged = true;
}

// While the outliner shows, the view picks only what it lists: a search narrows both alike.
bool Plotsmith::listedWhereShown(const Entity& entity) const {
  const OutlinerWindow* pOutliner = m_pInterface ? m_pInterface->m_pOutlinerWindow.get() : nullptr;
  return pOutliner == nullptr || pOutliner->getWindow() == nullptr || !pOutliner->isShown() ||
         pOutliner->lists(entity);
}

void Plotsmith::pickUnderMouse(const Vec3& vFrom, const Vec3& vTo) {
  if (!m_pTile || m_toolState.uToolMode != 4 || !m_toolState.bIdle) return;
  const bool bCtrl = m_pFrameInput != nullptr && m_pFrameInput->isKeyDown(VirtualKey::Control);
  const bool bShift = m_pFrameInput != nullptr && m_pFrameInput->isKeyDown(VirtualKey::Shift);
  const btCollisionObject* pObject =
      m_pCollisionWorld->pickClosestToRay(vFrom, vTo, m_toolState.iPickingMask);
  Entity picked;
  if (pObject != nullptr)
    for (const Entity& entity : m_pEntities->getEntities())
      if (m_pEntities->getPickObject(entity.id) == pObject) {
        picked = entity;
        break;
      }
  // A kind's own picking object (a blueprint's children) names its entity by id and kind.
  if (picked.isNull() && pObject != nullptr && pObject->getUserPointer() != nullptr &&
      pObject->getUserIndex() > 0) {
    const Entity owner = m_pEntities->getEntity(uint32_t(pObject->getUserIndex()));
    if (static_cast<void*>(owner.type) == pObject->getUserPointer()) picked = owner;
  }
  if (picked.isNull()) {
    if (bCtrl) return;
    if (m_toolState.uPickState == 0)
      m_toolState.uPickState = 1;
    else
      m_pEntities->clearSelection();
    return;
  }
  if (!picked.exists()) return;
  if (m_toolState.uConnectState == 0) {
    const Entity last = m_pEntities->getActiveEntity();
    if (last.exists() && picked.type->connect(picked.id, last)) {
      RW_LOG(UTILS::LogFlag::Default, "Connected!");
      // Each link made or taken away is an undo step of its own.
      requestUndoSnapshot(ChangeFlag::NodeLinks);
    }
    if (!bShift) m_toolState.uConnectState = 1;
    m_bChanged = true;
    return;
  }
  if (bShift || m_toolState.uPickState == 0) {
    // A colour pick: the clicked asset's colour of the slot being edited goes into the colour
    // editor, and from there to whoever bound it.
    auto* pAssets = picked.type->getTypeId() == EntityTypeId_Asset
                        ? m_pEntities->getEntityType<AssetEntityType>()
                        : nullptr;
    const AssetEntityType::EditorAssetInstance* pInstance =
        pAssets != nullptr ? pAssets->getAssetInstance(picked.id) : nullptr;
    if (pInstance != nullptr && !m_pEntities->getSelection().empty()) {
      if (const auto it = pInstance->colorMap.find(m_sColorSlotName); it != pInstance->colorMap.end()) {
        const uint32_t uColour = it->second;
        float* pColour = getEditedColour();
        // Slot colours are packed red in the high byte, as the panel packs them.
        for (int i = 0; i < 4; ++i)
          pColour[i] = float((uColour >> (24 - 8 * i)) & 0xFF) / 255.0f;
        markChanged(ChangeFlag::ReportedValue);
      }
    }
    m_toolState.uPickState = 1;
    m_bChanged = true;
    return;
  }
  if (!listedWhereShown(picked)) return;
  m_pEntities->selectEntity(picked, bCtrl);
}

namespace {

// Meshes, shapes and decals are made with z up, as the tiles plant them: they stand unturned. A node
// whose definition asks for y up is stood up by a quarter turn about x.
const Quat kYUp(0.70710677f, 0.70710677f, 0.0f, 0.0f);
const Quat kUnturned(1.0f, 0.0f, 0.0f, 0.0f);
// The size of a placed entity in cells (0.25 m): assets, harvestables, voxel meshes and nodes.
constexpr float kCellScale = 0.25f;

int drawPlacementRandom(std::minstd_rand& random) {
  return std::uniform_int_distribution<int>(0, 32767)(random);
}

// The turn that brings +z onto the normal; none for a normal within a thousandth of a radian.
Quat tiltOnto(const Vec3& vNormal) {
  const float fLength = glm::length(vNormal);
  if (fLength <= 0.0f) return kUnturned;
  const Vec3 n = vNormal / fLength;
  const float fAngle = std::acos(std::clamp(n.z, -1.0f, 1.0f));
  if (fAngle <= 0.001f) return kUnturned;
  const Vec3 vAxis(-n.y, n.x, 0.0f);
  // Straight down: any horizontal axis turns +z over.
  const Vec3 vUnit = glm::length(vAxis) > 1e-6f ? glm::normalize(vAxis) : Vec3(1.0f, 0.0f, 0.0f);
  return glm::angleAxis(fAngle, vUnit);
}

} // namespace

Transform Plotsmith::placementTransform(const Vec3& vPoint, const Vec3& vNormal, bool bScatter) {
  const ToolState& tool = m_toolState;
  Quat rotation = kUnturned;
  float fScale = kCellScale;
  const bool bNoData = std::all_of(tool.arrPlacementData.begin(), tool.arrPlacementData.end(),
                                   [](uint8_t uByte) { return uByte == 0; });
  bool bScattered = false;
  switch (tool.ePlacementKind) {
  case EntityTypeId_Decal:
    // Its box projects along its z, and the sheet's normals lie along it: z up faces the ground.
    return Transform(vPoint, kUnturned, Vec3(1.0f));
  case EntityTypeId_Prefab:
    // A prefab's contents keep the turns and sizes they were saved with.
    return Transform(vPoint, kUnturned, Vec3(1.0f));
  case EntityTypeId_Blueprint:
    // Parts and blueprints are laid out in metres: they come at their own size, and a part
    // scatters about that.
    fScale = 1.0f;
    bScattered = tool.sPlacementPath.empty() && !bNoData;
    break;
  case EntityTypeId_Node: {
    uint64_t uIndex = 0;
    std::memcpy(&uIndex, tool.arrPlacementData.data(), sizeof(uIndex));
    const NodeEntityType* pNodes = m_pEntities->getEntityType<NodeEntityType>();
    if (pNodes == nullptr || uIndex >= pNodes->getCatalogue().getDescs().size()) break;
    const NodeDesc& desc = *pNodes->getCatalogue().getDescs()[uIndex];
    const Vec3 vScale = desc.vInitScale != Vec3(0.0f) ? desc.vInitScale : Vec3(kCellScale);
    return Transform(vPoint, desc.bInitYUp ? kYUp : kUnturned, vScale);
  }
  case EntityTypeId_Asset:
  case EntityTypeId_Harvestable:
  case EntityTypeId_VoxelMesh:
    bScattered = !bNoData;
    break;
  default:
    break;
  }
  if (bScattered && m_bRandomRotation) {
    // A half angle up to a half turn: a yaw up to a whole turn about z.
    const float fHalf = float(drawPlacementRandom(m_placementRandom)) * 9.587673e-5f;
    rotation = Quat(std::cos(fHalf), 0.0f, 0.0f, std::sin(fHalf)) * rotation;
  }
  if (bScattered && bScatter) {
    // From 0.6 to 1.4 times the kind's size (harvestables and voxel meshes keep theirs).
    fScale *= (0.15f + float(drawPlacementRandom(m_placementRandom)) * 6.103702e-6f) / kCellScale;
    rotation = tiltOnto(vNormal) * rotation;
  }
  return Transform(vPoint, rotation, Vec3(fScale));
}

bool Plotsmith::makePlacementArgs(const Transform& transform, EntityCreateArgs& args) const {
  const ToolState& tool = m_toolState;
  args = EntityCreateArgs();
  args.eTypeId = tool.ePlacementKind;
  args.transform = transform;
  const Uuid uuid = Uuid::fromBytes(tool.arrPlacementData.data());
  switch (tool.ePlacementKind) {
  case EntityTypeId_Asset: {
    auto pAsset = std::make_shared<EntityCreateArgs::Asset>();
    pAsset->uuid = uuid;
    args.payload = std::move(pAsset);
    return true;
  }
  case EntityTypeId_Harvestable: {
    // Harvestables are placed at a quarter, the size the properties window keeps for the kinds
    // whose scale it does not edit.
    args.transform.setScale(Vec3(0.25f));
    auto pHarvestable = std::make_shared<EntityCreateArgs::Harvestable>();
    pHarvestable->uuid = uuid;
    args.payload = std::move(pHarvestable);
    return true;
  }
  case EntityTypeId_Decal: {
    auto pDecal = std::make_shared<EntityCreateArgs::Decal>();
    pDecal->decalIndex = tool.uDecalId;
    pDecal->color = 0xFFFFFFFFu;
    args.payload = std::move(pDecal);
    return true;
  }
  case EntityTypeId_Blueprint:
    // A part alone (its uuid, no file: one body of the shape in its default colour) or a file.
    args = tool.sPlacementPath.empty() && !uuid.isNil()
               ? EntityCreateArgs::makeBlueprintFromShape(transform, uuid)
               : EntityCreateArgs::makeBlueprint(transform, tool.sPlacementPath, 0, {});
    return true;
  case EntityTypeId_Prefab: {
    // The file is read into its contents here: an instance is made of what its file holds. An
    // open prefab document starts the parent list, so that it is never placed inside itself.
    PrefabStack parents;
    if (m_pTile && m_pTile->m_bPrefabEdit && !m_pTile->getPath().empty()) {
      if (m_pTile->getPath() == tool.sPlacementPath) {
        RW_LOG_ERROR_ONCE("Cant add prefab into it self with path '", tool.sPlacementPath, "'");
        return false;
      }
      parents.push_back(prefabPathHash(m_pTile->getPath()));
    }
    // Made under the pointer, as the other kinds are: a drag let go at once leaves it there.
    args = m_pEntities->loadPrefabContents(tool.sPlacementPath, transform, TagSet(), 0, parents);
    const auto* pPrefab = args.payloadAs<EntityCreateArgs::Prefab>();
    return args.eTypeId == EntityTypeId_Prefab && pPrefab != nullptr && !pPrefab->children.empty();
  }
  case EntityTypeId_VoxelMesh: {
    // Its settings and scale come from the mesh's entry in the voxel mesh list.
    Transform placed = transform;
    placed.setScale(Vec3(0.25f));
    args = EntityCreateArgs::makeVoxelMesh(uuid, placed, 0, 0, false, 0, true);
    return true;
  }
  case EntityTypeId_Node: {
    uint64_t uIndex = 0;
    std::memcpy(&uIndex, tool.arrPlacementData.data(), sizeof(uIndex));
    const NodeEntityType* pNodes = m_pEntities->getEntityType<NodeEntityType>();
    if (pNodes == nullptr || uIndex >= pNodes->getCatalogue().getDescs().size()) return false;
    auto pNode = std::make_shared<EntityCreateArgs::Node>();
    pNode->tags = pNodes->getCatalogue().getDescs()[uIndex]->vecTags;
    args.payload = std::move(pNode);
    return true;
  }
  default:
    return false;
  }
}

bool Plotsmith::updatePlacement(const InputManager* pInput, bool bViewFree) {
  const bool bLeft = pInput != nullptr && pInput->isButtonDown(MouseButton::Left);
  const bool bMiddle = pInput != nullptr && pInput->isButtonDown(MouseButton::Middle);
  if (m_toolState.uToolMode != 4 || cameraFlying()) return false;
  if (m_toolState.bIdle) {
    const Entity active = m_pEntities->getActiveEntity();
    if (!bMiddle || !bViewFree || !active.exists()) return false;
    m_placedEntity = active;
    m_toolState.bIdle = false;
  }
  // A template from the library is dragged while the GUI holds the mouse: the pointer is read from
  // the input, whose moves do not reach the view meanwhile.
  const bool bTemplate = m_placedEntity.isNull() && m_toolState.ePlacementKind != EntityTypeId_COUNT;
  if (bTemplate && pInput != nullptr) m_vMouse = Vec2(float(pInput->m_iX), float(pInput->m_iY));
  if ((!bLeft && !bMiddle) || (!bTemplate && !m_placedEntity.exists())) {
    // Released: the entity stays where it is; a template that never reached the ground places
    // nothing.
    m_placedEntity = Entity();
    m_toolState.bIdle = true;
    m_toolState.ePlacementKind = EntityTypeId_COUNT;
    return false;
  }
  // The point under the pointer, past the placed entity itself: its blueprints (a prefab's too) would
  // otherwise lift it onto itself a little more each frame.
  EditorCollisionWorld::IgnoreSet ignore;
  m_pEntities->collectCollisionObjects(m_placedEntity, ignore);
  Vec3 vFrom(0.0f), vTo(0.0f), vPoint(0.0f);
  Vec4 vNormal(0.0f);
  getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
  // Over a window there is no point to place at (the GUI keeps the mouse focus on the library
  // cell the drag started from, so the widget under the pointer is asked).
  MyGUI::LayerManager* pLayers = MyGUI::LayerManager::getInstancePtr();
  const bool bOverGui = bTemplate && pLayers != nullptr &&
                        pLayers->getWidgetFromPoint(int(m_vMouse.x), int(m_vMouse.y)) != nullptr;
  if (bOverGui || !m_pCollisionWorld->pickRay(vPoint, vNormal, vFrom, vTo, ignore)) return true;
  if (m_bSnap) vPoint = glm::round(vPoint * 4.0f) * 0.25f;
  if (bTemplate) {
    EntityCreateArgs args;
    const bool bScatter = pInput != nullptr && pInput->isKeyDown(VirtualKey::Control);
    const bool bMade = makePlacementArgs(placementTransform(vPoint, Vec3(vNormal), bScatter), args);
    m_toolState.ePlacementKind = EntityTypeId_COUNT;
    m_placedEntity = bMade ? m_pEntities->createEntity(args) : Entity();
    if (m_placedEntity.isNull()) {
      m_toolState.bIdle = true;
      return false;
    }
    m_pEntities->selectEntity(m_placedEntity, false);
    requestUndoSnapshot(ChangeFlag::Entities);
    markChanged(ChangeFlag::Entities | ChangeFlag::Selection);
    // The press on the library's cell gave that list the keys; with the entity in the view they
    // are the view's again, so that C, Delete or F act on it at once.
    if (MyGUI::InputManager* pGui = MyGUI::InputManager::getInstancePtr()) pGui->resetKeyFocusWidget();
    return true;
  }
  Transform transform = m_pEntities->getEditTransform(m_placedEntity);
  if (glm::distance(transform.getPosition(), vPoint) <= 1e-6f) return true;
  transform.setPosition(vPoint);
  m_pEntities->setEditTransform(m_placedEntity, transform);
  requestUndoSnapshot(ChangeFlag::Transforms);
  markChanged(ChangeFlag::Transforms);
  return true;
}

void Plotsmith::setToolMode(int iMode) {
  if (iMode < 0 || iMode > 4) return;
  EditorWindow* pColourEditor = m_pInterface ? m_pInterface->m_pColorEditorWindow : nullptr;
  if (uint8_t(iMode) != m_toolState.uToolMode) {
    // The ground tools work on the ground alone: the entity selection goes.
    if (iMode < 4) m_pEntities->clearSelection();
    // The colour editor belongs to the colour tool and to the entities' panels: it goes with them.
    const uint8_t uOld = m_toolState.uToolMode;
    if (pColourEditor != nullptr && (uOld == 2 || uOld == 4)) pColourEditor->setVisible(false);
    m_toolState.uToolMode = uint8_t(iMode);
  }
  m_groundPaint.iTool = iMode == 4 ? -1 : iMode;
  // The colour tool edits the paint colour, whatever was edited before, in its colour editor.
  if (iMode == 2) {
    bindColourEditor(nullptr, 2, {});
    showColourEditor();
  }
  m_bChanged = true;
  // The windows of the tools show and hide with them.
  showToolWindows();
}

void Plotsmith::bindColourEditor(float* pColour, uint32_t uKind, std::function<void()> fnReset,
                                 std::function<void(const float*)> fnChanged) {
  m_toolState.pEditedColour = pColour;
  m_toolState.uColourKind = uKind;
  m_toolState.fnResetColour = std::move(fnReset);
  m_toolState.fnColourChanged = std::move(fnChanged);
  m_bChanged = true;
}

float* Plotsmith::getEditedColour() {
  return m_toolState.pEditedColour != nullptr ? m_toolState.pEditedColour : &m_groundPaint.vColor.x;
}

void Plotsmith::showColourEditor() {
  EditorWindow* pWindow = m_pInterface ? m_pInterface->m_pColorEditorWindow : nullptr;
  if (pWindow != nullptr && !pWindow->getVisible()) pWindow->setVisible(true);
}

void Plotsmith::showToolWindows() {
  if (!m_pInterface) return;
  for (const auto& fnHook : m_pInterface->m_vecToolModeHooks)
    fnHook(m_toolState.uToolMode);
}

void Plotsmith::focusSelection(bool bLastOnly) {
  const std::vector<Entity>& vecSelection = m_pEntities->getSelection();
  if (m_toolState.uToolMode != 4 || vecSelection.empty()) return;
  if (bLastOnly) {
    m_pCamera->focusOn(m_pEntities->getEditTransform(vecSelection.back()).getPosition(), 1.25f, 20.0f, true);
    return;
  }
  Aabb merged;
  if (!mergedBounds(vecSelection, merged)) return;
  m_pCamera->focusOn((merged.m_min + merged.m_max) * 0.5f, 0.75f * glm::distance(merged.m_min, merged.m_max),
                     20.0f, true);
}

bool Plotsmith::mergedBounds(const std::vector<Entity>& vecEntities, Aabb& merged) const {
  bool bAny = false;
  for (const Entity& entity : vecEntities) {
    Aabb box;
    if (!entity.exists() || !entity.type->getBounds(entity.id, box)) continue;
    Transform transform = m_pEntities->getEditTransform(entity);
    const Mat4 matrix = transform.getMatrix();
    for (int iCorner = 0; iCorner < 8; ++iCorner) {
      const Vec3 corner((iCorner & 1) ? box.m_max.x : box.m_min.x, (iCorner & 2) ? box.m_max.y : box.m_min.y,
                        (iCorner & 4) ? box.m_max.z : box.m_min.z);
      const Vec3 world = Vec3(matrix * Vec4(corner, 1.0f));
      merged.m_min = bAny ? glm::min(merged.m_min, world) : world;
      merged.m_max = bAny ? glm::max(merged.m_max, world) : world;
      bAny = true;
    }
  }
  return bAny;
}

void Plotsmith::readGates(bool& bViewInput, bool& bNoKeyFocus) const {
  if (m_readInputGates) {
    m_readInputGates(bViewInput, bNoKeyFocus);
    return;
  }
  bViewInput = true;
  bNoKeyFocus = true;
  MyGUI::InputManager* pGui = MyGUI::InputManager::getInstancePtr();
  if (pGui == nullptr) return;
  MyGUI::Widget* pKeyFocus = pGui->getKeyFocusWidget();
  const bool bEditBox = pKeyFocus != nullptr && pKeyFocus->castType<MyGUI::EditBox>(false) != nullptr;
  bViewInput = pGui->getMouseFocusWidget() == nullptr && !bEditBox;
  bNoKeyFocus = pKeyFocus == nullptr;
}

bool Plotsmith::undoKeysReachTheDocument(bool bNoKeyFocus) const {
  if (bNoKeyFocus) return true;
  // A host that reads the gates itself decides alone.
  if (m_readInputGates || !m_pInterface) return false;
  MyGUI::InputManager* pGui = MyGUI::InputManager::getInstancePtr();
  return pGui != nullptr && m_pInterface->holdsDocumentUndoFocus(pGui->getKeyFocusWidget());
}

// Ctrl+Z undoes and Ctrl+Shift+Z redoes the document while no widget holds the key focus, or a
// list, button or cell of one of the editor's own windows does (an edit box keeps its keys; a data
// window with the focus undoes its own file).
void Plotsmith::updateUndoKeys(bool bNoKeyFocus) {
  if (!m_pTile || !undoKeysReachTheDocument(bNoKeyFocus)) return;
  const bool bUndo = m_pHotkeys->keyPressed('Z', 2);
  const bool bRedo = !bUndo && m_pHotkeys->keyPressed('Z', 3);
  if (!bUndo && !bRedo) return;
  if (m_pFocusedHistoryView != nullptr) {
    if (const std::shared_ptr<DynamicDataResource>& pResource = m_pFocusedHistoryView->getResource()) {
      if (bUndo)
        pResource->undo();
      else
        pResource->redo();
      return;
    }
  }
  if (bUndo)
    undo();
  else
    redo();
}

void Plotsmith::updateSnapshots(const InputManager* pInput) {
  if (!m_pTile) return;
  if (m_iSnapshotHoldFrames > 0) {
    // The frames after an undo, a redo or a switch: what they report is the restored state.
    --m_iSnapshotHoldFrames;
    m_changes.bUndoSnapshotRequested = false;
    m_bUndoRequested = false;
  }
  const bool bLeftDown = pInput != nullptr && pInput->isButtonDown(MouseButton::Left);
  if (m_changes.takeSettledSnapshot(monotonicSeconds(),
                                    bLeftDown || m_bStrokeActive || m_pEntities->isDragging())) {
    if (m_pTile->pushUndoState(false)) m_pFocusedHistoryView = nullptr;
    m_bUndoRequested = false;
    m_uUndoChangeFlags = 0;
    m_bTileModified = m_pTile->hasUnsavedChanges();
  }
}

} // namespace plotsmith
