// The asset library's cells: how each is laid out and drawn, the tool tip while it is hovered, the
// menu a right click opens, and the drag that hands its template to the editor core.
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gui/GuiHelpersCommon.h"
#include "renderer/DecalManager.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstring>

namespace plotsmith {

namespace {
// Every cell gets this fixed size from requestCoordItem, whatever its item's kind or the length of
// its name; a name that does not fit is dealt with in requestDrawItem.
constexpr int kCellWidth = 128;
constexpr int kCellHeight = 120;
constexpr const char* kCellLayout = "AssetLibraryItem.layout";

// Finds a child of the cell by the name the layout gives it. A missing name comes back as null,
// which requestDrawItem tests for; a widget of another class is not reported as null, since
// castType throws unless it is told not to.
template <typename T> T* cellWidget(MyGUI::Widget* pCell, const std::string& sName) {
  MyGUI::Widget* pWidget = pCell->findWidget(sName);
  return pWidget != nullptr ? pWidget->castType<T>() : nullptr;
}

// A separator follows the last entry too: "a" and "b" become "a, b, ", and an empty list becomes
// an empty text.
std::string listOf(const std::vector<std::string>& vecTexts) {
  std::string sText;
  for (const std::string& s : vecTexts)
    sText += s + ", ";
  return sText;
}

// Renders each parameter as a braced pair: one named "speed" with type value 3 reads "{ speed :
// Float }, ".
std::string paramsOf(const std::vector<ParamDefinition>& vecParams) {
  std::string sText;
  for (const ParamDefinition& param : vecParams)
    sText += "{ " + param.name + " : " + AssetLibraryWindow::paramTypeName(uint32_t(param.type)) + " }, ";
  return sText;
}

// The bounds test also rejects MyGUI::ITEM_NONE, which is the largest size_t, so callers may pass
// the index of an event that hit no cell. The false makes getItemDataAt return null instead of
// throwing when the data is of another type. The result points at the data attached to the box's
// item, so it must not be kept once the items change.
const AssetListItem* itemAt(MyGUI::ItemBox* pBox, size_t uIndex) {
  if (pBox == nullptr || uIndex >= pBox->getItemCount()) return nullptr;
  return pBox->getItemDataAt<AssetListItem>(uIndex, false);
}

// A type beyond the table gets the table's last icon rather than reading past its end.
const std::string& typeIcon(uint8_t uType) {
  return g_arrBrowserKindIcons[std::min<size_t>(uType, kBrowserKindCount - 1)];
}
} // namespace

// The position in the array is the type's number, so the order must follow the values paramsOf
// casts from ParamDefinition: 3 gives "Float", 7 is past the end and gives "<Unknown>". The range
// follows the array's size by itself when a name is appended.
std::string AssetLibraryWindow::paramTypeName(uint32_t uType) {
  static const char* const arrNames[] = {"None", "Bool", "String", "Float", "Connection", "Effect", "Track"};
  return uType < std::size(arrNames) ? arrNames[uType] : "<Unknown>";
}

// The runs of "#" and six hex digits are MyGUI colour codes that hold until the next one, here a
// grey for the labels and other colours for the values. An empty result means that there is
// nothing to tell, and notifyToolTip then shows no text for the item. The item's id is read as a
// uuid or as a number depending on its type, so a new case must pick the right one.
std::string AssetLibraryWindow::toolTipText(const AssetListItem& item) const {
  Entities& entities = *m_pCore->m_pEntities;
  switch (item.type) {
  case AssetItemType_Asset: {
    const AssetEntityType* pAssets = entities.getEntityType<AssetEntityType>();
    const AssetEntityType::EditorAsset* pAsset =
        pAssets != nullptr ? pAssets->getAsset(item.uuid()) : nullptr;
    if (pAsset == nullptr) return {};
    return "#BBBBBB Type: #EEEE33 Asset \n#BBBBBB Name: #33EE33" + pAsset->sName +
           "\n#BBBBBB AssetSet: #EEEEEE" + pAsset->sSetPath + "\n#BBBBBB Categories: #EEEEEE" +
           listOf(pAsset->vecCategories) + "\n#BBBBBB IconDir: #EEEEEE" + pAsset->sIconDirectory +
           "\n#BBBBBB Uuid: #9999EE" + item.uuid().toString() + "\n#BBBBBB Content: #9999EE" +
           pAsset->contentUuid.toString();
  }
  // Both kinds are described by the same entity type and differ only in the word put into the
  // text, which also forms the label "HarvestableSet:" or "KinematicSet:".
  case AssetItemType_Harvestable:
  case AssetItemType_Kinematic: {
    const HarvestableEntityType* pKind = entities.getEntityType<HarvestableEntityType>();
    const auto pDesc = pKind != nullptr ? pKind->getDesc(item.uuid()) : nullptr;
    if (!pDesc) return {};
    const std::string sKind = item.type == AssetItemType_Kinematic ? "Kinematic" : "Harvestable";
    return "#BBBBBB Type: #EEEE33" + sKind + "\n#BBBBBB Name: #33EE33" + pDesc->sName + "\n#BBBBBB " + sKind +
           "Set: #EEEEEE" + pDesc->sSetPath + "\n#BBBBBB Categories: #EEEEEE" + listOf(pDesc->vecCategories) +
           "\n#BBBBBB IconDir: #EEEEEE" + pDesc->sIconDirectory + "\n#BBBBBB Uuid: #9999EE" +
           pDesc->uuid.toString() + "\n#BBBBBB SizeLevel: #99EEEE" + std::to_string(pDesc->uSize) +
           "\n#BBBBBB ScriptFile: #BBBBBB" + pDesc->sScriptFile + "\n#BBBBBB ScriptClass: #BBBBBB" +
           pDesc->sScriptClass + "\n";
  }
  // Built from the item alone, so this tip does not depend on the decal manager being there.
  case AssetItemType_Decal:
    return "#BBBBBB Type: #EEEE33 Decal \n#BBBBBB Name: #33EE33" + item.name + "\n#BBBBBB DecalID: #EEEEEE" +
           std::to_string(uint32_t(item.number()));
  case AssetItemType_Shape: {
    const Uuid uuid = item.uuid();
    // The set path below is asked of the manager by uuid, so without either of them there is no
    // tip at all; missing texts, in contrast, just leave their lines blank.
    if (uuid.isNil() || g_rigworkShapeManager == nullptr) return {};
    // The item's texts in the current language; a part the language has none for keeps both lines,
    // empty, so the tip reads the same for every part.
    const InventoryItemDescriptions* pTexts = g_rigworkInventoryItemDescriptions;
    const std::string sDescription = pTexts != nullptr ? pTexts->getDescription(uuid) : std::string();
    const std::vector<std::string> vecKeywords =
        pTexts != nullptr ? pTexts->getKeywords(uuid) : std::vector<std::string>();
    return "#BBBBBB Type: #EEEE33 Shape \n#BBBBBB Title: #33EE33" + item.name +
           "\n#BBBBBB ShapeSet: #EEEEEE" + g_rigworkShapeManager->getShapeSetPath(uuid) +
           "\n#BBBBBB Description: #EEEEEE" + sDescription + "\n#BBBBBB Keywords: #EEEEEE" +
           listOf(vecKeywords) + "\n#BBBBBB Uuid: #9999EE" + uuid.toString();
  }
  case AssetItemType_Node: {
    const NodeEntityType* pNodes = entities.getEntityType<NodeEntityType>();
    // A node's number is its index in the catalogue: with ten definitions 9 is the last one
    // accepted. The test has to come before the element is dereferenced.
    if (pNodes == nullptr || item.number() >= pNodes->getCatalogue().getDescs().size()) return {};
    const NodeDesc& desc = *pNodes->getCatalogue().getDescs()[item.number()];
    return "#BBBBBB Type: #EEEE33 Node\n#BBBBBB Name: #33EE33" + desc.sName +
           "\n#BBBBBB GraphicsPath: #EEEEEE" + desc.sRenderable + "\n#BBBBBB IconPath: #EEEEEE" + desc.sIcon +
           "\n#BBBBBB NodeList: #EEEEEE" + desc.sSourceList + "\n#BBBBBB Tags: #99EEEE" +
           listOf(desc.vecTags) + "\n#BBBBBB OptionalTags: #88BBBB" + listOf(desc.vecOptionalTags) +
           "\n#BBBBBB Params: #9999EE" + paramsOf(desc.vecParams) + "\n#BBBBBB OptionalParams: #8888BB" +
           paramsOf(desc.vecOptionalParams);
  }
  // The number is the key under which the data library knows the file. Both prefab kinds are
  // labelled "Prefab", and without a library the tip still appears, with nothing after FilePath.
  case AssetItemType_Blueprint:
  case AssetItemType_Prefab:
  case AssetItemType_AssetPrefab: {
    const std::string sKind = item.type == AssetItemType_Blueprint ? "Blueprint" : "Prefab";
    const std::string sPath =
        DataLibrary::pInstance != nullptr ? DataLibrary::pInstance->getPath(item.number()) : "";
    return "#BBBBBB Type: #EEEE33" + sKind + "\n#BBBBBB Name: #33EE33" + item.name +
           "\n#BBBBBB FilePath: #EEEEEE" + sPath;
  }
  // Whether the mesh adds or subtracts is appended to the priority's line, as in "Priority: 5
  // additive".
  case AssetItemType_VoxelMesh: {
    const VoxelMeshEntityType* pMeshes = entities.getEntityType<VoxelMeshEntityType>();
    const VoxelMeshEntityType::MeshAsset* pAsset =
        pMeshes != nullptr ? pMeshes->findMeshAsset(item.uuid()) : nullptr;
    if (pAsset == nullptr) return {};
    return "#BBBBBB Type: #EEEE33 VoxelMesh \n#BBBBBB Name: #33EE33" + pAsset->sName +
           "\n#BBBBBB Renderable: #EEEEEE" + pAsset->sRenderable + "\n#BBBBBB Uuid: #9999EE" +
           item.uuid().toString() + "\n#BBBBBB Priority: #99EEEE" + std::to_string(pAsset->iPriority) +
           (pAsset->bSubtractive ? " subtractive" : " additive");
  }
  default:
    return {};
  }
}

// Puts the layout's widgets under the cell the box has just made. requestDrawItem finds them again
// by name, so a widget renamed in the layout must be renamed there as well.
void AssetLibraryWindow::requestCreateWidgetItem(MyGUI::ItemBox* /*pSender*/, MyGUI::Widget* pItem) {
  MyGUI::LayoutManager::getInstance().loadLayout(kCellLayout, "", pItem);
}

// Only the size is filled in; the position in coord is left as the box passed it.
void AssetLibraryWindow::requestCoordItem(MyGUI::ItemBox* /*pSender*/, MyGUI::IntCoord& coord,
                                          bool /*bDrag*/) {
  coord.width = kCellWidth;
  coord.height = kCellHeight;
}

// The box reuses its cell widgets for other items while scrolling, so whatever one kind of item
// shows must be hidden or overwritten for the next. That is why visibility is set for all the icon
// widgets on each draw and not just for those in use.
void AssetLibraryWindow::requestDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                         const MyGUI::IBDrawItemInfo& info) {
  const AssetListItem* pListItem = itemAt(pSender, info.index);
  if (pListItem == nullptr) return;
  MyGUI::TextBox* pLabel = cellWidget<MyGUI::TextBox>(pItem, "Label");
  MyGUI::Widget* pTexture = cellWidget<MyGUI::Widget>(pItem, "TextureIcon");
  MyGUI::ImageBox* pTextureType = cellWidget<MyGUI::ImageBox>(pItem, "TextureTypeIcon");
  MyGUI::ImageBox* pIcon = cellWidget<MyGUI::ImageBox>(pItem, "ItemIcon");
  MyGUI::ImageBox* pType = cellWidget<MyGUI::ImageBox>(pItem, "ItemTypeIcon");
  MyGUI::ImageBox* pShape = cellWidget<MyGUI::ImageBox>(pItem, "ShapeIcon");
  MyGUI::ImageBox* pShapeType = cellWidget<MyGUI::ImageBox>(pItem, "ShapeTypeIcon");
  // All seven widgets are required before the first is touched: a layout lacking one leaves the
  // cell as loaded instead of half drawn.
  if (pLabel == nullptr || pTexture == nullptr || pTextureType == nullptr || pIcon == nullptr ||
      pType == nullptr || pShape == nullptr || pShapeType == nullptr)
    return;
  // A name too wide for the cell is drawn smaller (down to two thirds), and only one still too wide
  // is shortened: its tool tip names it whole.
  pLabel->setCaption(pListItem->name);
  if (!fitCaptionToBox(pLabel))
    pLabel->setCaption(GuiHelpersCommon::fitTextWithEllipsis(pListItem->name, pLabel));
  const std::string& sTypeIcon = typeIcon(pListItem->type);
  const bool bDecal = pListItem->type == AssetItemType_Decal;
  const bool bShape = pListItem->type == AssetItemType_Shape;
  // There are three looks, each with its own pair of widgets: decals use the texture pair, shapes
  // the shape pair and all other kinds the item pair.
  pIcon->setVisible(!bDecal && !bShape);
  pType->setVisible(!bDecal && !bShape);
  pShape->setVisible(bShape);
  pShapeType->setVisible(bShape);
  // Hidden until the decal's region has been set below, so that a reused cell does not go on
  // showing an earlier decal when the new one has no valid number.
  pTexture->setVisible(false);
  pTextureType->setVisible(bDecal);
  if (bDecal) {
    pTextureType->setImageTexture(sTypeIcon);
    // The decal's region of its diffuse sheet. The regions count their rows up from the sheet's
    // foot, as the decal shader reads them: the box takes them upside down.
    const DecalManager* pDecals = decalManager();
    const uint32_t uDecal = uint32_t(pListItem->number());
    // The number indexes the descriptions directly. Out of range, or with no decal manager, the
    // cell keeps just the type icon.
    if (pDecals != nullptr && uDecal < pDecals->m_uDecalsSize) {
      const DecalDescription& decal = pDecals->m_pDecalDescriptions[uDecal];
      const Vec2 vUv = decal.vUvOffset, vSize = decal.vUvSize;
      // Worked through for an offset of (0.25, 0.5) and a size of (0.25, 0.25): the four values
      // passed are 0.25, 0.75, 0.5 and 0.5, so the vertical pair runs from the larger value to the
      // smaller.
      setWidgetTexture(pTexture, pDecals->m_vecTextureArrays[0], int32_t(decal.uDifSlice), false, vUv.x,
                       vUv.y + vSize.y, vUv.x + vSize.x, vUv.y);
      pTexture->setVisible(true);
    }
  } else if (bShape) {
    pShapeType->setImageTexture(sTypeIcon);
    // A shape's picture is looked up by its uuid; the item's own icon field plays no part here.
    GuiHelpersCommon::setItemIcon(pShape, pListItem->uuid());
  } else {
    pType->setImageTexture(sTypeIcon);
    // An item without an icon of its own shows its type's icon in both places.
    pIcon->setImageTexture(pListItem->icon.empty() ? sTypeIcon : pListItem->icon);
  }
}

void AssetLibraryWindow::notifyToolTip(MyGUI::Widget* /*pSender*/, const MyGUI::ToolTipInfo& info) {
  // Hiding and pointing at no cell both end up as a null item, as does an index the box no longer
  // has, so one branch below handles all three by passing an empty text to the tip.
  const AssetListItem* pItem = info.type != MyGUI::ToolTipInfo::Hide && info.index != MyGUI::ITEM_NONE
                                   ? itemAt(m_pItemBox, info.index)
                                   : nullptr;
  if (pItem == nullptr) {
    if (EditorToolTip* pTip = EditorToolTip::get()) pTip->show(0, 0, "");
    return;
  }
  const std::string sText = toolTipText(*pItem);
  if (sText.empty()) return;
  if (EditorToolTip* pTip = EditorToolTip::get()) pTip->show(info.point.left, info.point.top, sText);
}

// Collects the entries that apply to the item under a root and opens the menu at the mouse if
// there are any. The actions run after this method has returned, so they capture paths by value
// and never refer to the item.
void AssetLibraryWindow::openContextMenu(const AssetListItem& item) {
  Entities& entities = *m_pCore->m_pEntities;
  EditorMenu::Item root;
  // Adds the two entries for a definition file that exists on disk and tells whether it did, which
  // the harvestable case uses as a condition. The root is captured by reference, which holds
  // because this lambda is called only while the method runs.
  const auto addFileEntries = [&root](const std::string& sFile, const std::string& sWhat) {
    if (sFile.empty() || !DirectoryManager::pathExists(sFile)) return false;
    root.addChild(EditorMenu::Item("Open " + sWhat, [sFile] {
      GenericDynamicDataWindow::open(MyGUI::IntCoord(100, 100, 300, 600), sFile);
    }));
    // There is no exclusive full screen here: the folder can always be shown.
    root.addChild(
        EditorMenu::Item("Open " + sWhat + " Location", [sFile] { DialogUtil::showInExplorer(sFile); }));
    return true;
  };
  switch (item.type) {
  case AssetItemType_Asset: {
    const AssetEntityType* pAssets = entities.getEntityType<AssetEntityType>();
    if (const AssetEntityType::EditorAsset* pAsset =
            pAssets != nullptr ? pAssets->getAsset(item.uuid()) : nullptr)
      addFileEntries(pAsset->sSetPath, "AssetList");
    break;
  }
  case AssetItemType_Harvestable:
  case AssetItemType_Kinematic: {
    const HarvestableEntityType* pKind = entities.getEntityType<HarvestableEntityType>();
    const auto pDesc = pKind != nullptr ? pKind->getDesc(item.uuid()) : nullptr;
    // The script entry depends on the set file too: if that is absent, the menu stays empty for
    // this item.
    if (pDesc && addFileEntries(pDesc->sSetPath, "HarvestableList")) {
      // Only a script inside a data root is handed to the desktop, and only a Lua file: a
      // definition from downloaded content must not start a program.
      const std::string sScript = pDesc->sScriptFile;
      // The length test must precede the comparison: for a text of three characters size() - 4
      // would wrap round to a huge position and compare would throw. It also turns away a bare
      // ".lua". The comparison is by exact case.
      if (DirectoryManager::validatePath(sScript, std::string()) && sScript.size() > 4 &&
          sScript.compare(sScript.size() - 4, 4, ".lua") == 0)
        root.addChild(EditorMenu::Item("Open Script file", [sScript] {
          // Resolved when the entry is clicked, not when the menu is built, with the separators
          // turned into forward slashes before the shell gets the path.
          std::string sResolved = DirectoryManager::resolvePath(sScript);
          std::replace(sResolved.begin(), sResolved.end(), '\\', '/');
          DialogUtil::openWithShell(sResolved);
        }));
    }
    break;
  }
  case AssetItemType_Shape:
    if (!item.uuid().isNil() && g_rigworkShapeManager != nullptr)
      addFileEntries(g_rigworkShapeManager->getShapeSetPath(item.uuid()), "ShapeSet");
    break;
  case AssetItemType_Node: {
    const NodeEntityType* pNodes = entities.getEntityType<NodeEntityType>();
    if (pNodes != nullptr && item.number() < pNodes->getCatalogue().getDescs().size())
      addFileEntries(pNodes->getCatalogue().getDescs()[item.number()]->sSourceList, "NodeSet");
    break;
  }
  // These files do not go through addFileEntries: they get no data window but a location, a path
  // to copy and, for the two prefab kinds, an entry that opens them in the editor.
  case AssetItemType_Blueprint:
  case AssetItemType_Prefab:
  case AssetItemType_AssetPrefab: {
    const std::string sPath =
        DataLibrary::pInstance != nullptr ? DataLibrary::pInstance->getPath(item.number()) : "";
    if (sPath.empty() || !DirectoryManager::pathExists(sPath)) break;
    const std::string sWhat = item.type == AssetItemType_Blueprint ? "Blueprint" : "Prefab";
    // The action captures this local pointer and not the window, so it needs nothing from the
    // window when it runs.
    Plotsmith* pCore = m_pCore;
    if (item.type != AssetItemType_Blueprint)
      root.addChild(
          EditorMenu::Item("Open Prefab In Editor", [pCore, sPath] { pCore->requestOpen(sPath, false); }));
    root.addChild(
        EditorMenu::Item("Open " + sWhat + " Location", [sPath] { DialogUtil::showInExplorer(sPath); }));
    root.addChild(EditorMenu::Item("Copy " + sWhat + " Path", [sPath] {
      // "Text" is the type under which MyGUI's edit boxes keep clipboard text, so the path can be
      // pasted into one of them.
      MyGUI::ClipboardManager::getInstance().setClipboardData("Text", sPath);
    }));
    break;
  }
  default:
    break;
  }
  // Kinds without a case above, such as decals and voxel meshes, and items whose file is gone
  // leave the root empty, and no menu opens.
  if (root.children.empty()) return;
  const MyGUI::IntPoint mouse = MyGUI::InputManager::getInstance().getMousePosition();
  if (EditorContextMenu* pMenu = EditorContextMenu::getInstance())
    pMenu->show(mouse.left, mouse.top, root, nullptr);
}

// Reacts to the release of the right button, once per click. A click beside the cells carries an
// index that itemAt rejects.
void AssetLibraryWindow::notifyItem(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info) {
  if (info.notify != MyGUI::IBNotifyItemData::MouseReleased || info.id != MyGUI::MouseButton::Right) return;
  if (const AssetListItem* pItem = itemAt(pSender, info.index)) openContextMenu(*pItem);
}

// Writes what is to be placed into the shared tool state and switches the tool on. The kind
// decides which field carries the template: the id's bytes, the decal number or a file path. A
// refusal leaves the tool state as it was.
bool AssetLibraryWindow::startPlacing(const AssetListItem& item) {
  // Keeps unknown higher values out of the switch, whose default would otherwise place them as
  // prefabs.
  if (item.type > AssetItemType_VoxelMesh) return false;
  ToolState& tool = m_pCore->getToolState();
  switch (item.type) {
  case AssetItemType_Asset:
    tool.ePlacementKind = EntityTypeId_Asset;
    tool.arrPlacementData = item.id;
    break;
  case AssetItemType_Harvestable:
  case AssetItemType_Kinematic:
    tool.ePlacementKind = EntityTypeId_Harvestable;
    tool.arrPlacementData = item.id;
    break;
  case AssetItemType_Decal:
    tool.ePlacementKind = EntityTypeId_Decal;
    tool.uDecalId = uint32_t(item.number());
    break;
  case AssetItemType_Shape:
    // A part alone is placed as a blueprint of that one part.
    tool.ePlacementKind = EntityTypeId_Blueprint;
    tool.arrPlacementData = item.id;
    // Shapes and blueprints are placed under the same kind, so each clears the field the other one
    // fills: the path here, the uuid bytes in the blueprint case. Without that a value left from
    // an earlier drag would be mixed with the new one.
    tool.sPlacementPath.clear();
    break;
  case AssetItemType_Node:
    tool.ePlacementKind = EntityTypeId_Node;
    tool.arrPlacementData = item.id;
    break;
  case AssetItemType_Blueprint:
    tool.ePlacementKind = EntityTypeId_Blueprint;
    tool.sPlacementPath =
        DataLibrary::pInstance != nullptr ? DataLibrary::pInstance->getPath(item.number()) : "";
    tool.arrPlacementData = UidNil.m_arrBytes;
    break;
  case AssetItemType_VoxelMesh:
    tool.ePlacementKind = EntityTypeId_VoxelMesh;
    tool.arrPlacementData = item.id;
    break;
  // The kinds not named above, both prefab kinds among them, are placed by the path of their file.
  default:
    tool.ePlacementKind = EntityTypeId_Prefab;
    tool.sPlacementPath =
        DataLibrary::pInstance != nullptr ? DataLibrary::pInstance->getPath(item.number()) : "";
    break;
  }
  // Marks a placement as under way, which is what notifyDropResult looks for. The entity of a
  // previous placement is forgotten before the tool mode is set.
  tool.bIdle = false;
  m_pCore->setPlacedEntity(Entity());
  // Straight into the entity tool: no window is shown or hidden for it.
  tool.uToolMode = 4;
  return true;
}

void AssetLibraryWindow::notifyStartDrag(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info,
                                         bool& bResult) {
  // The toolkit never drags the cell itself: the editor core places the template.
  bResult = false;
  // The cast is told not to throw, so a container that is not an item box is simply ignored.
  MyGUI::ItemBox* pBox = pSender != nullptr ? pSender->castType<MyGUI::ItemBox>(false) : nullptr;
  // The toolkit starts a drag of its containers with the left button only.
  if (pBox == nullptr) return;
  if (const AssetListItem* pItem = itemAt(pBox, info.sender_index)) startPlacing(*pItem);
}

// Ends the placement that notifyStartDrag began. The idle test makes a drop without a placement,
// for instance after a drag that began on no item, leave the selection alone; without it
// deleteSelection would remove whatever the user had selected. Setting idle last makes a second
// call return at once.
void AssetLibraryWindow::notifyDropResult(MyGUI::DDContainer* /*pSender*/, const MyGUI::DDItemInfo& /*info*/,
                                          bool /*bResult*/) {
  ToolState& tool = m_pCore->getToolState();
  if (tool.bIdle) return;
  m_pCore->m_pEntities->deleteSelection();
  m_pCore->setPlacedEntity(Entity());
  tool.bIdle = true;
}

} // namespace plotsmith
