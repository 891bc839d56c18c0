// The right-click menu of the editor's 3D view: the editing operations in their groups (Transform,
// Camera, Place, the selection, the prefab commands and the clipboard), each with its hotkey in
// grey and, where useful, a count; what the selection does not allow is greyed out. Made anew
// each time it opens.
#include "MyGuiCommon/EditorMenu.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "ugc/UgcCustomGameMod.h"

#include <string>

namespace plotsmith {

namespace {

using Item = EditorMenu::Item;

// Without an editor instance this returns an empty string, so the labels built from it still come
// out, just with no key shown.
std::string hotkeyText(int32_t iId) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  return pEditor != nullptr ? pEditor->getHotkeys().getHotkeyText(iId) : std::string();
}

// Adds a line only when the menu has entries and does not already end in one, so a group that may
// follow another separator never produces two in a row or one at the very top.
void separatorUnlessLast(Item& root) {
  if (!root.children.empty() && !root.children.back().separator) root.addSeparator();
}

// The content the editor works for is a custom game: only then do prefabs of its own exist.
bool editingCustomGame() {
  // The provider is tested before it is called. With no provider set, the answer is simply no, and
  // the prefab group stays out of the menu.
  if (!g_runningContent) return false;
  const std::shared_ptr<UgcBase> pContent = g_runningContent();
  // A null content pointer casts to null as well, so having no running content and having content
  // of another type both give false.
  return std::dynamic_pointer_cast<UgcCustomGameMod>(pContent) != nullptr;
}

// The ground under the entities has been built.
bool groundBuilt() {
  Plotsmith* pEditor = Plotsmith::pInstance;
  // The document is checked before the surface is touched. Without a document there is no ground
  // to move anything to.
  if (pEditor == nullptr || !pEditor->hasDocument()) return false;
  const EditorTerrainSurface& surface = pEditor->getSurface();
  // Either sign is enough: vertex data on the surface or a collision object for it.
  return surface.getVertexBufferBytes() != 0 || surface.getCollisionObject() != nullptr;
}

} // namespace

// The actions run later, when an item is clicked, and hold a raw pointer to this object, so the
// menu must not outlive it. Each Item reference from addChild is finished with before the next
// sibling is added to the same parent. Keep that order, as adding to the parent's children could
// move the earlier ones.
void Entities::buildContextMenu(EditorMenu::Item& root, const Vec3& vGroundPoint) {
  // The selection can hold entities that no longer exist, so its size is not used. With three
  // selected and one of them gone, uSelected is 2: Look At is enabled, Correct Tangent is grey.
  size_t uSelected = 0;
  for (const Entity& entity : m_vecSelection)
    uSelected += entity.exists() ? 1 : 0;
  const bool bOne = uSelected >= 1, bTwo = uSelected >= 2, bThree = uSelected >= 3;
  const bool bGrid = gridEntity().exists();
  const bool bGround = groundBuilt();
  // Three separate stores feed the paste items: entities, transforms and colours. One may be
  // filled while another is empty, so each has its own flag.
  const bool bClip = !m_vecClipboard.empty();
  const bool bTransforms = !m_vecCopiedTransforms.empty();
  const bool bColours = !m_mapCopiedColors.empty();
  // Turns a parameterless member function into a click action bound to this object. Operations
  // that take arguments use their own lambdas below.
  const auto run = [this](void (Entities::*fn)()) { return [this, fn] { (this->*fn)(); }; };

  Item& transform = root.addChild(Item("Transform"));
  // An entry in square brackets has an action of its own and also a submenu of narrower variants.
  Item& reset = transform.addChild(
      Item("[Reset " + hotkeyText(Hotkeys::ResetTransform) + "]", run(&Entities::resetTransform), bOne));
  reset.addChild(Item("Rotation", run(&Entities::resetRotation), bOne));
  reset.addChild(Item("Scale", run(&Entities::resetScale), bOne));
  Item& random = transform.addChild(Item("[Random Rotation " + hotkeyText(Hotkeys::RandomRotation) + "]",
                                         run(&Entities::randomRotation), bOne));
  random.addChild(Item("X", run(&Entities::randomRotationX), bOne));
  random.addChild(Item("Y " + hotkeyText(Hotkeys::RandomYaw), run(&Entities::randomRotationY), bOne));
  random.addChild(Item("Z", run(&Entities::randomRotationZ), bOne));
  Item& round = transform.addChild(
      Item("[Round " + hotkeyText(Hotkeys::RoundTransform) + "]", run(&Entities::roundTransform), bOne));
  // The step is captured by value because the loop variable is gone by the time the item is
  // clicked.
  for (int iStep : {90, 45, 10, 1})
    round.addChild(Item(
        "Rotation " + std::to_string(iStep) + "'", [this, iStep] { roundRotation(float(iStep)); }, bOne));
  round.addSeparator();
  // Only the first element spells out the pair type; the others take it from there. The
  // init-capture copies the step out of the structured binding into the action.
  for (const auto& [szLabel, fStep] :
       {std::pair{"Position 1.0", 1.0f}, {"Position 0.5", 0.5f}, {"Position 0.25", 0.25f}})
    round.addChild(Item(
        szLabel, [this, fStep = fStep] { roundPosition(fStep); }, bOne));
  round.addSeparator();
  round.addChild(Item("Scale 0.1", run(&Entities::roundScale), bOne));
  root.addSeparator();

  Item& camera = root.addChild(Item("Camera"));
  camera.addChild(Item("Reset Rotation", run(&Entities::resetCameraRotation), bOne));
  camera.addChild(Item("Reset Tilt", run(&Entities::resetTilt), bOne));
  camera.addChild(Item("Look At", run(&Entities::lookAt), bTwo));
  camera.addChild(Item("Correct Tangent", run(&Entities::correctTangent), bThree));
  root.addSeparator();

  Item& place = root.addChild(Item("Place"));
  const bool bOnGrid = bOne && bGrid;
  Item& toGrid = place.addChild(
      Item("[Move to Grid " + hotkeyText(Hotkeys::MoveToGrid) + "]", run(&Entities::moveToGrid), bOnGrid));
  // The three flags select the axes X, Y and Z in that order.
  toGrid.addChild(Item(
      "XYZ", [this] { moveToGridAxes(true, true, true); }, bOnGrid));
  toGrid.addChild(Item(
      "X", [this] { moveToGridAxes(true, false, false); }, bOnGrid));
  toGrid.addChild(Item(
      "Y", [this] { moveToGridAxes(false, true, false); }, bOnGrid));
  toGrid.addChild(Item("Z " + hotkeyText(Hotkeys::MoveToGridHeight), run(&Entities::moveToGridZ), bOnGrid));
  toGrid.addChild(Item("Random in Sphere " + hotkeyText(Hotkeys::RandomInSphere),
                       run(&Entities::randomInSphere), bOnGrid));
  toGrid.addChild(Item("Random on Z Plane " + hotkeyText(Hotkeys::RandomOnPlane),
                       run(&Entities::randomOnZPlane), bOnGrid));
  place.addChild(Item(
      "Move Grid To Selection " + hotkeyText(Hotkeys::MoveGridToSelection), [this] { moveGridToSelection(); },
      bOnGrid));
  place.addChild(
      Item("Center " + hotkeyText(Hotkeys::CenterSelection), run(&Entities::centerSelection), bTwo));
  place.addChild(Item("Move to Origin", run(&Entities::moveToOrigin), bOne));
  place.addSeparator();
  Item& ground = place.addChild(Item("[Move to Ground " + hotkeyText(Hotkeys::MoveToGround) + "]",
                                     run(&Entities::moveToGround), bOne && bGround));
  ground.addChild(Item("And Rotate " + hotkeyText(Hotkeys::MoveToGroundAndRotate),
                       run(&Entities::moveToGroundAndRotate), bOne && bGround));
  Item& between = place.addChild(Item("[Place In-between]", run(&Entities::placeInBetween), bThree));
  between.addChild(Item("Position", run(&Entities::placeInBetweenPosition), bThree));
  between.addChild(Item("Scale", run(&Entities::placeInBetweenScale), bThree));
  between.addChild(Item("Rotation", run(&Entities::placeInBetweenRotation), bThree));
  root.addSeparator();

  // Select All counts every selectable top-level entity once; prefab contents are not counted.
  static constexpr std::pair<EntityTypeId, const char*> kKinds[] = {
      {EntityTypeId_Asset, "Assets"}, {EntityTypeId_Harvestable, "Harvestables"},
      {EntityTypeId_Decal, "Decals"}, {EntityTypeId_Blueprint, "Blueprints"},
      {EntityTypeId_Node, "Nodes"},   {EntityTypeId_Prefab, "Prefabs"}};
  // The total takes in every selectable kind, even one without a row in kKinds. With 5 assets and
  // 2 nodes the parent reads "[Select All (7)]", while "Decals (0)" is shown but greyed out.
  size_t uAll = 0;
  std::array<size_t, kEntityKindCount> arrCounts{};
  for (const Entity& entity : m_vecEntities) {
    if (!entity.exists() || !entity.isSelectable()) continue;
    ++uAll;
    // The type id is used directly as an index, so every id must be below kEntityKindCount.
    ++arrCounts[entity.type->getTypeId()];
  }
  Item& all =
      root.addChild(Item("[Select All (" + std::to_string(uAll) + ")]", run(&Entities::selectAll), uAll > 0));
  for (const auto& [eTypeId, szName] : kKinds)
    all.addChild(Item(
        std::string(szName) + " (" + std::to_string(arrCounts[eTypeId]) + ")",
        [this, eTypeId = eTypeId] { selectAllOfKind(eTypeId); }, arrCounts[eTypeId] > 0));

  if (editingCustomGame()) {
    separatorUnlessLast(root);
    size_t uPrefabs = 0;
    std::string sName, sPath;
    // If no prefab kind is found the pointer is null, the path stays empty and Open Prefab is
    // greyed out.
    const auto* pPrefabs = dynamic_cast<const PrefabEntityType*>(getKind(EntityTypeId_Prefab));
    for (const Entity& entity : m_vecSelection) {
      if (!entity.exists() || entity.type->getTypeId() != EntityTypeId_Prefab) continue;
      // All selected prefabs are counted, but the first one alone supplies the name and path. With
      // three selected, Un-Prefab shows 3 and Open Prefab names the first.
      if (uPrefabs++ == 0) {
        sName = entity.type->getName(entity.id);
        sPath = pPrefabs != nullptr ? pPrefabs->getPath(entity.id) : std::string();
      }
    }
    root.addChild(
        Item("Create Prefab (" + std::to_string(uSelected) + ")", run(&Entities::promptCreatePrefab), bOne));
    root.addChild(Item("Un-Prefab (" + std::to_string(uPrefabs) + ")", run(&Entities::unprefabSelection),
                       uPrefabs > 0));
    // The path is copied into the action, since the local string ends with this method. Both name
    // and path must be known for the item to be enabled.
    root.addChild(Item(
        "Open Prefab (" + sName + ")",
        [sPath] {
          // The editor is looked up again at the click instead of being kept from when the menu
          // was built.
          if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->requestOpen(sPath, false);
        },
        !sName.empty() && !sPath.empty()));
    separatorUnlessLast(root);
  } else {
    // Both branches end in exactly one separator, so the clipboard items below always start a new
    // group.
    root.addSeparator();
  }

  root.addChild(Item(
      "Copy " + hotkeyText(Hotkeys::Copy),
      [this] {
        copySelection();
        copyColors();
      },
      bOne));
  // The ground point is copied into the action, as the caller's reference may no longer be valid
  // at the click. Pasting needs a filled clipboard but no selection.
  root.addChild(Item(
      "Paste " + hotkeyText(Hotkeys::Paste), [this, vGroundPoint] { paste(vGroundPoint); }, bClip));
  Item& pasteAll = root.addChild(Item("[Paste Transform " + hotkeyText(Hotkeys::PasteTransform) + "]",
                                      run(&Entities::pasteTransform), bOne && bTransforms));
  pasteAll.addChild(Item("Position " + hotkeyText(Hotkeys::PastePosition), run(&Entities::pastePosition),
                         bOne && bTransforms));
  pasteAll.addChild(
      Item("Scale " + hotkeyText(Hotkeys::PasteScale), run(&Entities::pasteScale), bOne && bTransforms));
  pasteAll.addChild(Item("Rotation " + hotkeyText(Hotkeys::PasteRotation), run(&Entities::pasteRotation),
                         bOne && bTransforms));
  root.addChild(Item("Paste Colors", run(&Entities::pasteColors), bOne && bColours));
  root.addSeparator();
  // Needs both sides: something in the clipboard to put in and something selected to be replaced.
  root.addChild(
      Item("Replace " + hotkeyText(Hotkeys::Replace), run(&Entities::replaceSelection), bClip && bOne));
  root.addChild(
      Item("Delete " + hotkeyText(Hotkeys::DeleteSelection), run(&Entities::deleteSelection), bOne));
}

} // namespace plotsmith
