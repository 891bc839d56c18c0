#include "PlotsmithCommon/OutlinerWindow.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/Plotsmith.h"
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
  return g_rigworkDynamicDataManager != nullptr ? g_rigworkDynamicDataManager->registerName(name)
                                                : DynamicData::nameHash(name);
}

bool hasKindNameMember(uint32_t uKind) {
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
  if (entity.type == nullptr) return DynamicData::Value();
  const uint32_t uKind = entity.type->getTypeId();
  if (uKind >= kEntityKindCount) return DynamicData::Value();
  DynamicData::Value entry = DynamicData::Value::makeObject(false);
  DynamicData::Object* pObject = entry.getObject();
  pObject->set(registerName("name"), DynamicData::Value::fromString(entity.type->getName(entity.id)));
  if (hasKindNameMember(uKind)) {
    pObject->set(registerName("kind"), DynamicData::Value::fromString(entityTypeName(EntityTypeId(uKind))));
  }
  return entry;
}

uint64_t OutlinerWindow::addEntityEntry(const Entity& entity, DynamicData::Value& outlinerData) {
  const uint64_t uKey = registerName(getKindArrayName(entity));
  DynamicData::Object* pObject = outlinerData.getObject();
  if (pObject == nullptr) return kNoEntry;
  if (!pObject->contains(uKey)) pObject->set(uKey, DynamicData::Value::makeArray());
  DynamicData::Array* pArray = pObject->find(uKey).getArray();
  if (pArray == nullptr) return kNoEntry;
  pArray->set(pArray->size(), makeEntityEntry(entity));
  return pArray->childPathHash(pArray->size() - 1);
}

OutlinerWindow::OutlinerWindow(EditorWindow* pWindow)
    : m_pWindow(pWindow), m_pData(std::make_unique<DynamicData::Document>()) {
  m_pData->m_root = DynamicData::Value::makeObject(false);
  if (m_pWindow == nullptr) return;
  m_pWindow->setVisible(true);
  if (MyGUI::Widget* pSearch = m_pWindow->findWidget("SearchText"))
    m_pSearchBox = pSearch->castType<AdvanceEditBox>();
  if (MyGUI::Widget* pList = m_pWindow->findWidget("EntityList"))
    m_pList = pList->castType<DynamicDataView>();
  if (m_pSearchBox != nullptr) {
    m_pSearchBox->setOnlyText("");
    m_pSearchBox->eventEditTextChange += MyGUI::newDelegate(this, &OutlinerWindow::onSearchChanged);
  }
  if (m_pList != nullptr) {
    m_pList->eventSelectionChanged += MyGUI::newDelegate(this, &OutlinerWindow::onListSelection);
    m_pList->eventViewKeyPressed += MyGUI::newDelegate(this, &OutlinerWindow::onListKey);
  }
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &OutlinerWindow::onCloseRequested);
}

OutlinerWindow::~OutlinerWindow() {
  // The view may outlive the document for a frame: it lets go of it first.
  if (m_pList != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    m_pList->setData(nullptr, nullptr, DynamicData::rootHash(), Uuid());
}

Entities* OutlinerWindow::entities() const {
  return Plotsmith::pInstance != nullptr ? Plotsmith::pInstance->m_pEntities.get() : nullptr;
}

std::string OutlinerWindow::currentSearch() const {
  std::string sText = m_pSearchBox != nullptr ? std::string(m_pSearchBox->getOnlyText()) : m_sSearchText;
  for (char& c : sText)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return sText;
}

std::vector<std::string> OutlinerWindow::searchWords(const std::string& sText) {
  std::vector<std::string> vecWords;
  size_t uStart = 0;
  while (true) {
    const size_t uSpace = sText.find(' ', uStart);
    vecWords.push_back(
        sText.substr(uStart, uSpace == std::string::npos ? std::string::npos : uSpace - uStart));
    if (uSpace == std::string::npos) break;
    uStart = uSpace + 1;
  }
  return vecWords;
}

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
  if (!m_bBuilt || uCount != m_uEntityCount || currentSearch() != m_strSearch ||
      (uChangeFlags & kRebuildFlags) != 0)
    rebuild();
  showEditorSelection();
}

void OutlinerWindow::rebuild() {
  m_bBuilt = true;
  Entities* pEntities = entities();
  m_uEntityCount = pEntities != nullptr ? pEntities->getEntities().size() : 0;
  m_strSearch = currentSearch();
  const std::vector<std::string> vecWords = searchWords(m_strSearch);
  m_mapRowToEntity.clear();
  m_mapEntityToRow.clear();
  m_pData->m_root = DynamicData::Value::makeObject(false);
  // Rows are added first and their path hashes read once the tree has its paths.
  struct Added {
    Entity entity;
    uint64_t uGroup;
    size_t uIndex;
  };
  std::vector<Added> vecAdded;
  if (pEntities != nullptr) {
    for (const Entity& entity : pEntities->getEntities()) {
      if (!entity.exists()) continue;
      if ((entity.type->getRoleFlags(entity.id) & RoleFlag::NoSearch) != 0) continue;
      if (!matchesSearch(entity.type->getName(entity.id), vecWords)) continue;
      if (addEntityEntry(entity, m_pData->m_root) == kNoEntry) continue;
      const uint64_t uGroup = registerName(getKindArrayName(entity));
      const DynamicData::Array* pArray = m_pData->m_root.getObject()->find(uGroup).getArray();
      vecAdded.push_back({entity, uGroup, pArray->size() - 1});
    }
  }
  m_pData->m_root.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());
  for (const Added& added : vecAdded) {
    const DynamicData::Array* pArray = m_pData->m_root.getObject()->find(added.uGroup).getArray();
    const uint64_t uRow = pArray->childPathHash(added.uIndex);
    m_mapRowToEntity[uRow] = added.entity;
    m_mapEntityToRow[added.entity.id] = uRow;
  }
  if (m_pList != nullptr) {
    m_pList->setData(m_pData.get(), nullptr, DynamicData::rootHash(), Uuid());
    m_pList->rebuild();
  }
}

uint64_t OutlinerWindow::rowOf(uint32_t uEntityId) const {
  const auto found = m_mapEntityToRow.find(uEntityId);
  return found == m_mapEntityToRow.end() ? kNoEntry : found->second;
}

const DynamicData::Value& OutlinerWindow::getData() const { return m_pData->m_root; }

void OutlinerWindow::showEditorSelection() {
  Entities* pEntities = entities();
  if (m_pList != nullptr)
    for (uint64_t uKey : std::vector<uint64_t>(m_pList->m_vecSelection))
      m_pList->deselect(uKey, false);
  m_vecListSelection.clear();
  if (pEntities == nullptr) return;
  for (const Entity& entity : pEntities->getSelection()) {
    const uint64_t uRow = rowOf(entity.id);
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
  pEntities->clearSelection();
  for (uint64_t uRow : m_vecListSelection) {
    const auto found = m_mapRowToEntity.find(uRow);
    if (found != m_mapRowToEntity.end()) pEntities->selectEntity(found->second, true);
  }
}

void OutlinerWindow::onSearchChanged(MyGUI::EditBox* /*pSender*/) {
  rebuild();
  showEditorSelection();
  applyListSelection();
}

void OutlinerWindow::onListSelection(DynamicDataView* /*pView*/) { applyListSelection(); }

void OutlinerWindow::onListKey(DynamicDataView* /*pView*/, MyGUI::KeyCode key, MyGUI::Char /*uChar*/) {
  Plotsmith* pCore = Plotsmith::pInstance;
  if (pCore == nullptr) return;
  if (key == MyGUI::KeyCode::F)
    pCore->focusSelection(false);
  else if (key == MyGUI::KeyCode::Delete)
    pCore->m_pEntities->deleteSelection();
}

void OutlinerWindow::onCloseRequested(EditorWindow* pWindow) { pWindow->setVisible(false); }

} // namespace plotsmith
