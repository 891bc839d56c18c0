#pragma once
// A drawn GUI with a data view over a document of a small template written to a temporary data
// root ("$TEST_DATA"), the view's changes counted, and helpers that find a node's row, right-click
// it and pick an entry of the shared context menu.
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"

#include "EditorGuiFixture.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"

#include <json/json.h>
#include <xxhash.h>

#include <fstream>
#include <memory>
#include <string>

namespace dataviewtest {

inline uint64_t H(std::string_view name) { return XXH3_64bits(name.data(), name.size()); }
inline uint64_t X(uint64_t v, uint64_t uSeed) { return DynamicData::chainHash(v, uSeed); }
inline const uint64_t kRoot = H("__root__");

class DataViewGuiFixture : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    std::ofstream(m_dir.path() / "crate.json") << templateText();
    std::ofstream(m_dir.path() / "list.json") << R"({"template_list": ["$TEST_DATA/crate.json"]})";
    m_pManager = std::make_unique<DynamicDataManager>("$TEST_DATA/list.json");
    ASSERT_EQ(m_pManager->getTemplates().size(), 1u);
    m_document.m_pTemplate = m_pManager->getTemplates().front().get();
    Json::Value json;
    Json::Reader().parse(dataText(), json);
    m_pManager->readDocument(m_document, json, nullptr);

    m_pView = MyGUI::Gui::getInstance()
                  .createWidgetT(DynamicDataView::getClassTypeName(), "PanelEmpty",
                                 MyGUI::IntCoord(100, 100, 520, 420), MyGUI::Align::Default, "Overlapped")
                  ->castType<DynamicDataView>();
    m_pView->eventDataChanged += MyGUI::newDelegate(this, &DataViewGuiFixture::onChanged);
    m_pView->setData(&m_document, nullptr, kRoot, UidNil);
    draw();
  }
  void TearDown() override {
    if (m_pView) MyGUI::WidgetManager::getInstance().destroyWidget(m_pView);
    m_pView = nullptr;
    m_document.m_root.clear();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
    m_pManager.reset();
  }
  virtual std::string templateText() const {
    return R"({"name": "crate", "items": [{"n": 1}], "items_meta": {"maxSize": 4, "minSize": 1}})";
  }
  virtual std::string dataText() const { return R"({"name": "crate", "items": [{"n": 1}, {"n": 2}]})"; }
  void onChanged(DynamicDataView*) { ++m_iChanges; }

  // The select area of a row that has its widgets now (rows far from the view have none).
  MyGUI::Widget* rowOf(uint64_t uKey) const {
    for (MyGUI::Widget* pRow : m_pView->m_vecRows) {
      const auto* pData = pRow->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData != nullptr && pData->key == uKey) return pRow;
    }
    return nullptr;
  }
  // A right click in the middle of the row, then the frame's end that gives the menu its focus.
  EditorContextMenu* rightClickRow(uint64_t uKey) {
    MyGUI::Widget* pRow = rowOf(uKey);
    EXPECT_NE(pRow, nullptr);
    if (!pRow) return nullptr;
    const MyGUI::IntCoord coord = pRow->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + 40, coord.top + coord.height / 2, 1);
    endFrame();
    return EditorContextMenu::getInstance();
  }
  static bool entryEnabled(const std::string& sCaption) {
    MyGUI::Widget* pButton = EditorContextMenu::getInstance()->findButton(sCaption);
    EXPECT_NE(pButton, nullptr) << sCaption;
    return pButton && pButton->getUserData<EditorMenu::ButtonUserData>()->item.enabled;
  }
  void clickEntry(const std::string& sCaption) {
    MyGUI::Widget* pButton = EditorContextMenu::getInstance()->findButton(sCaption);
    ASSERT_NE(pButton, nullptr) << sCaption;
    const MyGUI::IntCoord coord = pButton->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }
  // Pixels brighter than the view's background: text and icons drawn in the rectangle.
  static int brightPixels(const Frame& frame, const MyGUI::IntCoord& rect) {
    int iFound = 0;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom(), int(kHeight)); ++y)
      for (int x = std::max(rect.left, 0); x < std::min(rect.right(), int(kWidth)); ++x) {
        const std::array<int, 3> p = frame.at(x, y);
        if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++iFound;
      }
    return iFound;
  }

  TempDir m_dir;
  std::unique_ptr<DynamicDataManager> m_pManager;
  DynamicData::Document m_document;
  DynamicDataView* m_pView = nullptr;
  GuiSystemManager* m_pPreviousGui = nullptr;
  int m_iChanges = 0;
};

} // namespace dataviewtest
