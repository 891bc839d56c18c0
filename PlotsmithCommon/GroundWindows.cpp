/*
 * Reads the set lists into names and paths, shows the chosen set's materials as tiles and binds
 * the brush rows to the editor's paint record. Both windows work on the same Plotsmith core: a
 * pressed tile or an edited row writes into m_groundPaint, and the next update reads it back from
 * there. Choosing a set loads it into the ground's surface, recomputes the material tints and
 * calls update, which sees the changed hash and rebuilds the tile names. The widget rows are
 * described anew between begin and end on each update, so the widgets hold no state of their own
 * that has to be kept in step.
 */
#include "PlotsmithCommon/GroundWindows.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Brush.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "Resources/TextureUtil.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "world/TerrainGroundMaterialSet.h"

#include <MyGUI.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace plotsmith {

namespace {

constexpr int kCellSize = 98;

// The mean colour of a colour map (read through the texture cache as RGBA8); grey when it does
// not read.
Vec3 meanColour(const std::string& sPath) {
  // The settings stay at their defaults. The function's answer is a colour of 0 to 1 per channel,
  // for example 0.5 for a channel that is 255 in one half of the pixels and 0 in the other.
  TextureLoadSettings settings;
  TextureLoadData data;
  if (!TextureUtil::loadTexture(sPath, settings, std::string(), data) || data.pData == nullptr)
    return Vec3(0.5f);
  const size_t uPixels = size_t(data.uWidth) * data.uHeight;
  double arrSum[3] = {0.0, 0.0, 0.0};
  // The second condition stops at the last whole RGBA pixel inside the buffer, so a buffer shorter
  // than width times height is not read past its end. Alpha is left out of the sum.
  for (size_t i = 0; i < uPixels && (i + 1) * 4 <= data.uDataSize; ++i)
    for (size_t c = 0; c < 3; ++c)
      arrSum[c] += data.pData[i * 4 + c];
  // The pixel buffer belongs to the caller after a load. It is released before the zero-pixel
  // return, so both ways out free it.
  std::free(data.pData);
  if (uPixels == 0) return Vec3(0.5f);
  return Vec3(float(arrSum[0] / double(uPixels)), float(arrSum[1] / double(uPixels)),
              float(arrSum[2] / double(uPixels))) /
         255.0f;
}

} // namespace

std::vector<GroundMaterialWindow::SetEntry>
GroundMaterialWindow::readSetLists(const std::vector<std::string>& vecPaths) {
  std::vector<SetEntry> vecSets;
  for (const std::string& sPath : vecPaths) {
    // A data root without a list offers nothing, without a word.
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be examined is passed
    // over like a missing file.
    if (!std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error)) continue;
    Json::Value root;
    if (!loadJsonFile(sPath, root) || !root.isObject()) continue;
    const Json::Value& list = root["materialSetList"];
    if (!list.isArray()) continue;
    for (const Json::Value& element : list) {
      if (!element.isObject()) continue;
      const Json::Value& name = element["name"];
      const Json::Value& set = element["materialSet"];
      vecSets.push_back({name.isString() ? name.asString() : std::string(),
                         set.isString() ? set.asString() : std::string()});
    }
  }
  return vecSets;
}

GroundMaterialWindow::GroundMaterialWindow(EditorWindow* pWindow, Plotsmith& core)
    : m_pWindow(pWindow), m_core(core), m_pStyle(EditorStyle::getDefault()) {
  m_pWindow->mClosable = false;
  m_pWindow->getCloseButton()->setVisible(false);
  // The order of the lists matters: lookups by name or path stop at the first match, so an entry
  // of the first list wins over an equal one of the second.
  m_vecSets = readSetLists({kGameSetList, kSurvivalSetList});
  for (const SetEntry& entry : m_vecSets)
    m_vecSetNames.push_back(entry.sName);

  m_pSetBox = m_pWindow->findWidget("GroundMaterialSet")->castType<AdvanceEditBox>();
  m_pSetBox->setColours(m_pStyle->editBoxColour, m_pStyle->editBoxEditingColour, m_pStyle->editBoxBarColour,
                        m_pStyle->editBoxHoveredColour);
  m_pSetBox->setTextColour(m_pStyle->editTextColour);
  m_pSetBox->setString(std::string());
  // The choices are asked for through a callback that reads the member, so this object must
  // outlive the box's use of it; the same goes for the delegate bound below.
  m_pSetBox->setChoices([this] { return m_vecSetNames; }, true);
  m_pSetBox->eventValueChanged += MyGUI::newDelegate(this, &GroundMaterialWindow::onSetChosen);

  auto* pList = m_pWindow->findWidget("GroundMaterialList")->castType<MyGUI::ScrollView>();
  EditorCallbacks callbacks;
  // The tiles report through their own press callback, which marks the change itself, so the
  // layout's general callbacks have nothing to do.
  callbacks.onChanged = [] {};
  callbacks.onRefresh = [] {};
  m_pItems.reset(WidgetLayout::create(pList, callbacks));
  m_pToolTip = std::make_unique<LayoutToolTip>(nullptr, MyGUI::IntSize(200, 40));
  m_pItems->showToolTip = [this](bool bShow, const std::string& sText, const MyGUI::IntPoint& point) {
    onToolTip(bShow, sText, point);
  };
  setVisible(false);
}

GroundMaterialWindow::~GroundMaterialWindow() = default;

void GroundMaterialWindow::setVisible(bool bVisible) { m_pWindow->setVisible(bVisible); }

bool GroundMaterialWindow::isVisible() const { return m_pWindow->getVisible(); }

void GroundMaterialWindow::update() {
  if (!m_core.hasDocument()) {
    m_vecItemNames.clear();
    describeItems();
    return;
  }
  TerrainGroundMaterialSet& set = m_core.getSurface().getMaterialSet();
  // The hash tells whether another set was loaded since the last refresh; while it is the same,
  // the names and the set box are left alone.
  if (set.m_uHash != m_uShownSetId) {
    // The last material of a set is never offered.
    m_vecItemNames.assign(set.m_vecNames.begin(),
                          set.m_vecNames.empty() ? set.m_vecNames.begin() : set.m_vecNames.end() - 1);
    m_core.m_groundPaint.iMaterial = 0;
    // The box is filled from the set's path, not from what was picked, so it also follows a set
    // that was loaded elsewhere. If no list has that path, the box keeps its text.
    for (const SetEntry& entry : m_vecSets)
      if (entry.sPath == set.m_sPath) {
        m_pSetBox->setString(entry.sName);
        m_pSetBox->redisplay();
        break;
      }
    m_uShownSetId = set.m_uHash;
  }
  describeItems();
}

void GroundMaterialWindow::describeItems() {
  if (!m_pItems) return;
  // Sized before the loop because the tiles are given the addresses of these flags. A deque holds
  // real bools, whereas vector<bool> packs them into bits that have no address.
  m_vecSelected.resize(m_vecItemNames.size());
  TextureResource* pArray =
      m_core.hasDocument() ? m_core.getSurface().getMaterialSet().m_pDiffuseArray : nullptr;
  WidgetLayout& items = *m_pItems;
  items.begin();
  for (size_t i = 0; i < m_vecItemNames.size(); ++i) {
    // Recomputed from the painted index on each pass, so at most one tile is marked and a press
    // needs to change only that index.
    m_vecSelected[i] = int(i) == m_core.m_groundPaint.iMaterial;
    // Resting the pointer on a cell names its material.
    items.nextToolTip = " " + m_vecItemNames[i] + " ";
    items.textureTile(
        &m_vecSelected[i], &m_vecSelected[i], pArray, int32_t(i), [this, i] { onItemPressed(int(i)); },
        LayoutOptions{true, float(kCellSize)}, i % 2 == 1);
  }
  items.end();
}

void GroundMaterialWindow::onToolTip(bool bShow, const std::string& sText, const MyGUI::IntPoint& point) {
  m_pToolTip->update(bShow, sText, point);
}

void GroundMaterialWindow::onItemPressed(int iIndex) {
  if (iIndex < 0) return;
  m_core.m_groundPaint.iMaterial = iIndex;
  m_core.markChanged(0);
}

void GroundMaterialWindow::onSetChosen(AdvanceEditBox* pBox) {
  std::string sPath;
  for (const SetEntry& entry : m_vecSets)
    if (entry.sName == pBox->mText) {
      sPath = entry.sPath;
      break;
    }
  if (sPath.empty()) UTILS::reportAssert("!utf8Path.empty()", "GroundMaterialWindow", __LINE__);
  if (!m_core.hasDocument()) return;
  EditorTerrainSurface& surface = m_core.getSurface();
  TerrainGroundMaterialSet& set = surface.getMaterialSet();
  if (set.loadFromJson(sPath)) {
    // Tints change only after a successful load. Each entry beyond the set's own colour maps
    // becomes grey, so no tint of the former set is left behind.
    for (size_t i = 0; i < surface.m_arrMaterialTints.size(); ++i)
      surface.m_arrMaterialTints[i] = i < set.m_diffuse.size() ? meanColour(set.m_diffuse[i]) : Vec3(0.5f);
    RW_LOG(UTILS::LogFlag::Default, "Ground material set '", pBox->mText, "' loaded from ", sPath);
  }
  // Refreshes the tiles at once, without waiting for the interface's next refresh.
  update();
}

BrushWindow::BrushWindow(EditorWindow* pWindow, const EditorCallbacks& callbacks, Plotsmith& core)
    : m_pWindow(pWindow), m_core(core) {
  m_pWindow->mClosable = false;
  m_pWindow->mCollapsible = false;
  m_pWindow->getCloseButton()->setVisible(false);
  auto* pView = m_pWindow->findWidget("BrushView")->castType<MyGUI::ScrollView>();
  m_pLayout.reset(WidgetLayout::create(pView, callbacks));
}

BrushWindow::~BrushWindow() = default;

void BrushWindow::setVisible(bool bVisible) { m_pWindow->setVisible(bVisible); }

bool BrushWindow::isVisible() const { return m_pWindow->getVisible(); }

void BrushWindow::update() {
  if (!m_pLayout) return;
  Plotsmith::GroundPaint& paint = m_core.m_groundPaint;
  const auto& kinds = brushKinds();
  std::vector<WidgetLayout::ComboItem> vecKinds;
  // The combo's index is derived from the brush pointer on each update; a brush that is not among
  // the kinds shows as the first one.
  m_iBrushKind = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    vecKinds.push_back({kinds[i].szName, int32_t(i)});
    if (kinds[i].pBrush == paint.pBrush) m_iBrushKind = int32_t(i);
  }
  WidgetLayout& rows = *m_pLayout;
  rows.begin();
  rows.intField("Strength", &paint.iStrength, 100);
  rows.intField("Size", &paint.iSize, 10000);
  // The choice is stored as a brush pointer, after a range check on the index. The paint record is
  // held by reference, so the core must outlive the row.
  rows.comboBox("Brush", &m_iBrushKind, vecKinds, {}, false, [&paint, &kinds](int32_t iKind) {
    if (iKind >= 0 && size_t(iKind) < kinds.size()) paint.pBrush = kinds[size_t(iKind)].pBrush;
  });
  rows.end();
}

} // namespace plotsmith
