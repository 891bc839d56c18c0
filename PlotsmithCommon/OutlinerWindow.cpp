/*
 * Turns the tile's entities into a tree of rows grouped by kind, hands that tree to a list widget
 * and carries selection between the list and the editor. A rebuild filters the entities by the
 * typed words, adds their rows, assigns path hashes over the whole tree and then fills two maps,
 * row to entity and entity to row. Selection, the context menu and row lookups go through those
 * maps, so their answers are those of the last rebuild. Update decides whether a rebuild is due
 * and then copies the editor's selection into the list, while list events copy it the other way.
 * The widgets may be absent, and the tree, maps and selection calls work without them.
 */
#include "PlotsmithCommon/OutlinerWindow.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/Assert.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cctype>

namespace plotsmith {

namespace {

// Names are registered so that the data view can show the members.
uint64_t registerName(std::string_view name) {
  // Without a manager the key is the bare name hash, so rows can still be built and looked up.
  return g_rigworkDynamicDataManager != nullptr ? g_rigworkDynamicDataManager->registerName(name)
                                                : DynamicData::nameHash(name);
}

// The kinds whose rows show their editor icon.
bool hasIconMember(uint32_t uKind) {
  switch (uKind) {
  case EntityTypeId_Asset:
  case EntityTypeId_Blueprint:
  case EntityTypeId_Prefab:
  case EntityTypeId_Node:
  case EntityTypeId_Decal:
  case EntityTypeId_Harvestable:
  case EntityTypeId_VoxelMesh:
    return true;
  default:
    return false;
  }
}

} // namespace

std::string_view OutlinerWindow::getKindArrayName(const Entity& entity) {
  // A null type becomes kEntityKindCount, which leads to the assertion and "Error" below instead
  // of a dereference.
  switch (entity.type != nullptr ? uint32_t(entity.type->getTypeId()) : kEntityKindCount) {
  case EntityTypeId_Asset:
    return "assets";
  case EntityTypeId_Blueprint:
    return "blueprints";
  case EntityTypeId_Prefab:
    return "prefabs";
  case EntityTypeId_Character:
    return "characters";
  case EntityTypeId_Grid:
    return "grids";
  case EntityTypeId_Node:
    return "nodes";
  case EntityTypeId_Selector:
    return "selectors";
  case EntityTypeId_Decal:
    return "decals";
  case EntityTypeId_Harvestable:
    return "harvestables";
  case EntityTypeId_VoxelMesh:
    return "voxelMeshes";
  }
  RW_ASSERT_TEXT("Invalid type");
  return "Error";
}

DynamicData::Value OutlinerWindow::makeEntityEntry(const Entity& entity) {
  // The Null value returned here is what tells a caller that the handle had no kind.
  if (entity.type == nullptr) return DynamicData::Value();
  const uint32_t uKind = entity.type->getTypeId();
  if (uKind >= kEntityKindCount) return DynamicData::Value();
  DynamicData::Value entry = DynamicData::Value::makeObject(false);
  DynamicData::Object* pObject = entry.getObject();
  std::string sName = entity.type->getName(entity.id);
  if (uKind == EntityTypeId_VoxelMesh) {
    // Subtractive meshes read light red, additive ones light green.
    const auto* pMesh =
        static_cast<const VoxelMeshEntityType::VoxelMeshInstance*>(entity.type->findInstance(entity.id));
    // MyGUI reads '#' and six hex digits in a caption as a text colour, so a subtractive mesh
    // "Rock" becomes " #ffaaaaRock". A mesh without an instance gets the green prefix. The prefix
    // exists in the row alone: searches test the plain name, so typing "ffaaaa" does not find such
    // meshes by their colour.
    sName = std::string(pMesh != nullptr && pMesh->bSubtractive ? " #ffaaaa" : " #aaffaa") + sName;
  }
  pObject->set(registerName("name"), DynamicData::Value::fromString(sName));
  if (hasIconMember(uKind)) {
    const std::string sIcon = Gizmo::getGizmoPath(int32_t(entity.type->getGizmo(entity.id)));
    pObject->set(registerName("icon"), DynamicData::Value::fromString(sIcon));
  }
  return entry;
}

namespace {

// The member of an Object, made as an empty value of the kind when absent (an object of groups is a
// map: its members are named by the entities, and the "Tile" template describes them as one);
// null when the value is no Object or its member is of another kind.
DynamicData::Value* memberOf(DynamicData::Value& parent, uint64_t uKey, bool bArray) {
  DynamicData::Object* pObject = parent.getObject();
  if (pObject == nullptr) return nullptr;
  // An existing member is never replaced, so the second entity of a kind lands beside the first
  // instead of wiping it.
  if (!pObject->contains(uKey))
    pObject->set(uKey, bArray ? DynamicData::Value::makeArray() : DynamicData::Value::makeObject(true));
  DynamicData::Value& member = pObject->find(uKey);
  if (bArray ? member.getArray() == nullptr : member.getObject() == nullptr) return nullptr;
  return &member;
}

// The sub-group an entity's row goes into inside its kind's group: a selector's group text or its
// own name, a voxel mesh's layer; empty for the kinds listed flat.
struct SubGroup {
  std::string sName;
  bool bRowIsMember = false; // a selector without group text is the member itself
};

bool subGroupOf(const Entity& entity, SubGroup& group) {
  switch (entity.type->getTypeId()) {
  case EntityTypeId_Selector: {
    const auto* pSelector =
        static_cast<const SelectorEntityType::Instance*>(entity.type->findInstance(entity.id));
    const std::string sGroup = pSelector != nullptr ? pSelector->payload.group : std::string();
    // A selector "Gate" with group text "Doors" goes under "Doors"; with empty group text it goes
    // under "Gate" itself.
    group.sName = sGroup.empty() ? entity.type->getName(entity.id) : sGroup;
    group.bRowIsMember = sGroup.empty();
    return true;
  }
  case EntityTypeId_VoxelMesh: {
    const auto* pMesh =
        static_cast<const VoxelMeshEntityType::VoxelMeshInstance*>(entity.type->findInstance(entity.id));
    // A mesh whose instance is not found counts as priority 0 and goes to "Layer 0". bRowIsMember
    // stays false, so mesh rows are elements of their layer's array.
    group.sName = "Layer " + std::to_string(pMesh != nullptr ? pMesh->iPriority : 0);
    return true;
  }
  default:
    return false;
  }
}

} // namespace

bool OutlinerWindow::addEntityRow(const Entity& entity, DynamicData::Value& outlinerData, RowPlace& place) {
  // Resetting first lets a caller reuse one place without old keys piling up. After a false return
  // it may hold the kind's key alone, so it is meant to be read on success.
  place = RowPlace{};
  // This has to come before subGroupOf, which dereferences the type unchecked.
  if (entity.type == nullptr) return false;
  const uint64_t uKindKey = registerName(getKindArrayName(entity));
  SubGroup group;
  const bool bSubGroup = subGroupOf(entity, group);
  // Flat kinds hold their rows directly and need an array here; kinds with sub-groups need an
  // object whose members are the arrays.
  DynamicData::Value* pGroup = memberOf(outlinerData, uKindKey, !bSubGroup);
  if (pGroup == nullptr) return false;
  place.vecKeys.push_back(uKindKey);
  if (bSubGroup) {
    const uint64_t uSubKey = registerName(group.sName);
    pGroup = memberOf(*pGroup, uSubKey, true);
    if (pGroup == nullptr) return false;
    place.vecKeys.push_back(uSubKey);
    // Two such selectors of one name share the member, which then stands for the later one.
    if (group.bRowIsMember) return true;
  }
  DynamicData::Array* pArray = pGroup->getArray();
  DynamicData::Value row = makeEntityEntry(entity);
  // The index is taken before the append: with two rows present the new one is stored at 2, and
  // uIndex is 2.
  place.uIndex = pArray->size();
  pArray->set(pArray->size(), std::move(row));
  return true;
}

// Walks the keys down from the root. For keys {"voxelMeshes", "Layer 2"} and index 0 it steps
// through both members and returns the path of the array's first element. For an ungrouped
// selector it returns at the last key with the member's own path.
uint64_t OutlinerWindow::pathOf(const DynamicData::Value& outlinerData, const RowPlace& place) {
  const DynamicData::Value* pValue = &outlinerData;
  for (size_t i = 0; i < place.vecKeys.size(); ++i) {
    const DynamicData::Object* pObject = pValue->getObject();
    if (pObject == nullptr || !pObject->contains(place.vecKeys[i])) return kNoEntry;
    if (i + 1 == place.vecKeys.size() && place.uIndex == RowPlace::kMember)
      return pObject->childPathHash(pObject->indexOfKey(place.vecKeys[i]));
    pValue = &pObject->find(place.vecKeys[i]);
  }
  const DynamicData::Array* pArray = pValue->getArray();
  // This also catches a default place: with no keys the walk stays at the root, which is an object
  // in the outliner's tree and so has no array.
  if (pArray == nullptr || place.uIndex >= pArray->size()) return kNoEntry;
  return pArray->childPathHash(place.uIndex);
}

// Suits a single addition. A rebuild does not use it, since it adds all rows and assigns the
// hashes once before reading any path.
uint64_t OutlinerWindow::addEntityEntry(const Entity& entity, DynamicData::Value& outlinerData) {
  RowPlace place;
  if (!addEntityRow(entity, outlinerData, place)) return kNoEntry;
  return pathOf(outlinerData, place);
}

OutlinerWindow::OutlinerWindow(EditorWindow* pWindow)
    : m_pWindow(pWindow),
      m_pData(std::make_unique<DynamicData::Document>(
          g_rigworkDynamicDataManager != nullptr ? g_rigworkDynamicDataManager->findTemplate(kTemplateName)
                                                 : nullptr)) {
  // The root must be an object, as memberOf refuses any other value and no row could then be
  // added.
  m_pData->m_root = DynamicData::Value::makeObject(false);
  // Without a window both widget pointers stay null, which the methods using them test for.
  if (m_pWindow == nullptr) return;
  m_pWindow->setVisible(true);
  if (MyGUI::Widget* pSearch = m_pWindow->findWidget("SearchText"))
    m_pSearchBox = pSearch->castType<AdvanceEditBox>();
  if (MyGUI::Widget* pList = m_pWindow->findWidget("EntityList"))
    m_pList = pList->castType<DynamicDataView>();
  if (m_pSearchBox != nullptr) {
    // Cleared before the delegate is attached, so that emptying the box cannot call
    // onSearchChanged from inside the constructor.
    m_pSearchBox->setOnlyText("");
    m_pSearchBox->eventEditTextChange += MyGUI::newDelegate(this, &OutlinerWindow::onSearchChanged);
  }
  if (m_pList != nullptr) {
    m_pList->eventSelectionChanged += MyGUI::newDelegate(this, &OutlinerWindow::onListSelection);
    m_pList->eventViewKeyPressed += MyGUI::newDelegate(this, &OutlinerWindow::onListKey);
    // A right click on an entity's row opens the view's entity menu for it.
    m_pList->contextMenuHandler = [this](int iX, int iY, uint64_t uKey) { openEntityMenu(iX, iY, uKey); };
    // Each row's header shows its kind's editor icon: the "Tile" template names the member; without
    // the template the view is told it.
    if (m_pData->m_pTemplate == nullptr) m_pList->defaultIconMember = "icon";
  }
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &OutlinerWindow::onCloseRequested);
}

// m_pData is destroyed after this body, so the view must drop its pointer here. The step is
// skipped when MyGUI's Gui is already gone.
OutlinerWindow::~OutlinerWindow() {
  // The view may outlive the document for a frame: it lets go of it first.
  if (m_pList != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    m_pList->setData(nullptr, nullptr, DynamicData::rootHash(), Uuid());
}

// Looked up on each call instead of being stored. It can be null even while an editor exists,
// because Plotsmith sets pInstance before it creates m_pEntities and resets m_pEntities before it
// clears pInstance.
Entities* OutlinerWindow::entities() const {
  return Plotsmith::pInstance != nullptr ? Plotsmith::pInstance->m_pEntities.get() : nullptr;
}

std::string OutlinerWindow::currentSearch() const {
  std::string sText = m_pSearchBox != nullptr ? std::string(m_pSearchBox->getOnlyText()) : m_sSearchText;
  // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
  // of non-ASCII text can be where char is signed.
  for (char& c : sText)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return sText;
}

std::vector<std::string> OutlinerWindow::searchWords(const std::string& sText) {
  std::vector<std::string> vecWords;
  size_t uStart = 0;
  while (true) {
    // Neighbouring or trailing spaces give empty words: "big  rock" splits into "big", "" and
    // "rock", and empty text gives one empty word. An empty word is found in any name, so an empty
    // search keeps all names.
    const size_t uSpace = sText.find(' ', uStart);
    vecWords.push_back(
        sText.substr(uStart, uSpace == std::string::npos ? std::string::npos : uSpace - uStart));
    if (uSpace == std::string::npos) break;
    uStart = uSpace + 1;
  }
  return vecWords;
}

// Only the name is lower-cased here, so the words must arrive lower-cased, as currentSearch
// delivers them. Order does not matter: "Big Rock" matches the words "ro" and "big".
bool OutlinerWindow::matchesSearch(const std::string& sName, const std::vector<std::string>& vecWords) {
  std::string sLower = sName;
  for (char& c : sLower)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return std::all_of(vecWords.begin(), vecWords.end(),
                     [&sLower](const std::string& sWord) { return sLower.find(sWord) != std::string::npos; });
}

void OutlinerWindow::update(uint32_t uChangeFlags) {
  if (m_pWindow != nullptr && !m_pWindow->getVisible()) return;
  Entities* pEntities = entities();
  const uint64_t uCount = pEntities != nullptr ? pEntities->getEntities().size() : 0;
  // m_bBuilt forces the first build. The search is compared lower-cased, so changing "rock" to
  // "ROCK" is no reason to rebuild. kRebuildFlags adds up to 0xE03: a change of 0x202 rebuilds,
  // 0x4 alone does not.
  if (!m_bBuilt || uCount != m_uEntityCount || currentSearch() != m_strSearch ||
      (uChangeFlags & kRebuildFlags) != 0)
    rebuild();
  // Runs without a rebuild too, so a selection made elsewhere in the editor reaches the list.
  showEditorSelection();
}

void OutlinerWindow::rebuild() {
  m_bBuilt = true;
  Entities* pEntities = entities();
  // The count and the search text are stored as the state update compares against next time.
  m_uEntityCount = pEntities != nullptr ? pEntities->getEntities().size() : 0;
  m_strSearch = currentSearch();
  const std::vector<std::string> vecWords = searchWords(m_strSearch);
  m_mapRowToEntity.clear();
  m_mapEntityToRow.clear();
  // Only the root is replaced; the document and its template binding stay.
  m_pData->m_root = DynamicData::Value::makeObject(false);
  // Rows are added first and their path hashes read once the tree has its paths.
  std::vector<std::pair<Entity, RowPlace>> vecAdded;
  if (pEntities != nullptr) {
    for (const Entity& entity : pEntities->getEntities()) {
      // Must be tested first, since the next lines dereference the type.
      if (!entity.exists()) continue;
      if ((entity.type->getRoleFlags(entity.id) & RoleFlag::NoSearch) != 0) continue;
      if (!matchesSearch(entity.type->getName(entity.id), vecWords)) continue;
      RowPlace place;
      // The place holds keys and an index, not pointers into the tree, so it stays valid while
      // later rows make the arrays grow.
      if (addEntityRow(entity, m_pData->m_root, place)) vecAdded.emplace_back(entity, std::move(place));
    }
  }
  // Has to follow the last addition and precede the first pathOf, which reads the hashes assigned
  // here.
  m_pData->m_root.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());
  for (const auto& [entity, place] : vecAdded) {
    const uint64_t uRow = pathOf(m_pData->m_root, place);
    if (uRow == kNoEntry) continue;
    // A row shared by several entities stands for the later one.
    const auto previous = m_mapRowToEntity.find(uRow);
    // Keeps the two maps exact inverses. If ungrouped selectors 5 and 9 are both named "Gate",
    // they share one row: it first maps to 5, then 5 is erased and the row maps to 9, leaving 5
    // without a row.
    if (previous != m_mapRowToEntity.end()) m_mapEntityToRow.erase(previous->second.id);
    m_mapRowToEntity[uRow] = entity;
    m_mapEntityToRow[entity.id] = uRow;
  }
  if (m_pList != nullptr) {
    m_pList->setData(m_pData.get(), nullptr, DynamicData::rootHash(), Uuid());
    m_pList->rebuild();
  }
}

// Unlike the visibility test in update, this one also takes hidden parents into account.
bool OutlinerWindow::isShown() const { return m_pWindow == nullptr || m_pWindow->getInheritedVisible(); }

// Until the next rebuild this can be true for an entity for which rowOf still gives kNoEntry.
bool OutlinerWindow::lists(const Entity& entity) const {
  // The same test as the rows are built with, so that a search typed since the last refresh counts.
  return entity.exists() && (entity.type->getRoleFlags(entity.id) & RoleFlag::NoSearch) == 0 &&
         matchesSearch(entity.type->getName(entity.id), searchWords(currentSearch()));
}

uint64_t OutlinerWindow::rowOf(uint32_t uEntityId) const {
  const auto found = m_mapEntityToRow.find(uEntityId);
  return found == m_mapEntityToRow.end() ? kNoEntry : found->second;
}

const DynamicData::Value& OutlinerWindow::getData() const { return m_pData->m_root; }

void OutlinerWindow::showEditorSelection() {
  Entities* pEntities = entities();
  // Loops over a copy because deselect changes the view's own selection, which would invalidate
  // the iteration.
  if (m_pList != nullptr)
    for (uint64_t uKey : std::vector<uint64_t>(m_pList->m_vecSelection))
      m_pList->deselect(uKey, false);
  m_vecListSelection.clear();
  if (pEntities == nullptr) return;
  for (const Entity& entity : pEntities->getSelection()) {
    const uint64_t uRow = rowOf(entity.id);
    // An entity without a row is passed over but stays selected in the editor, since this method
    // writes to the list side alone.
    if (uRow == kNoEntry ||
        std::find(m_vecListSelection.begin(), m_vecListSelection.end(), uRow) != m_vecListSelection.end())
      continue;
    m_vecListSelection.push_back(uRow);
    if (m_pList != nullptr) m_pList->select(uRow, true, false);
  }
}

void OutlinerWindow::applyListSelection() {
  Entities* pEntities = entities();
  if (pEntities == nullptr) return;
  if (m_pList != nullptr) m_vecListSelection = m_pList->m_vecSelection;
  // The list replaces the editor's selection, so a selected entity that has no row is dropped
  // here.
  pEntities->clearSelection();
  for (uint64_t uRow : m_vecListSelection) {
    const auto found = m_mapRowToEntity.find(uRow);
    // Passes true so that each row adds to the selection instead of replacing the one before.
    if (found != m_mapRowToEntity.end()) pEntities->selectEntity(found->second, true);
  }
}

// The order matters. With A and B selected and a search that hides B, the rebuild removes B's row,
// the editor's selection is shown as A's row alone, and applying that leaves only A selected.
// Applying before showing would read the row selection from before the search.
void OutlinerWindow::onSearchChanged(MyGUI::EditBox* /*pSender*/) {
  rebuild();
  showEditorSelection();
  applyListSelection();
}

void OutlinerWindow::onListSelection(DynamicDataView* /*pView*/) { applyListSelection(); }

void OutlinerWindow::onListKey(DynamicDataView* /*pView*/, MyGUI::KeyCode key, MyGUI::Char /*uChar*/) {
  Plotsmith* pCore = Plotsmith::pInstance;
  if (pCore == nullptr) return;
  // Both keys act on the editor's selection, not on list rows, and rely on the two being in step.
  if (key == MyGUI::KeyCode::F)
    pCore->focusSelection(false);
  else if (key == MyGUI::KeyCode::Delete)
    pCore->m_pEntities->deleteSelection();
}

void OutlinerWindow::openEntityMenu(int iX, int iY, uint64_t uRow) {
  Plotsmith* pCore = Plotsmith::pInstance;
  const auto found = m_mapRowToEntity.find(uRow);
  // Group headers are not in the map and open no menu. The existence test covers an entity deleted
  // since the last rebuild, whose row is still mapped.
  if (pCore == nullptr || found == m_mapRowToEntity.end() || !found->second.exists()) return;
  // An entity that is already selected is left alone, so a right click inside a multiple selection
  // keeps it whole for the menu.
  if (!pCore->m_pEntities->isSelected(found->second.id))
    pCore->m_pEntities->selectEntity(found->second, false);
  pCore->openContextMenu(iX, iY);
}

// Hides the window without destroying it, so the tree and maps survive; update returns early until
// it is visible again.
void OutlinerWindow::onCloseRequested(EditorWindow* pWindow) { pWindow->setVisible(false); }

} // namespace plotsmith
