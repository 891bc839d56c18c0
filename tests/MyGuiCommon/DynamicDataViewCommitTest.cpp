// Edits typed into a drawn data view reach the document: a value box's number, a member-name box's
// new name (a taken name is put back in the box), Tab moving the key focus to the next box.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/FileDialog.h"

#include "DataViewGuiFixture.h"

#include <filesystem>
#include <fstream>

namespace dynamic_data_view_commit_test {

namespace {

using namespace dataviewtest;

// The JSON overrides feed the fixture's template and document. Both typing helpers, typeInto by a
// click and rename by the row menu, end in typeAndEnter, so each test commits the way a user does.
class DynamicDataViewCommitTest : public DataViewGuiFixture {
protected:
  // "path" stands here but not in dataText, so the file tests start from a member the data lacks.
  // The speed range of 0 to 10 admits the 4.5 typed below.
  std::string templateText() const override {
    return R"({"name": "crate", "path": "", "path_meta": {"type": "filepath"}, "speed": 1.5, "speed_meta": {"type": "double", "min": 0, "max": 10, "toolTip": "How fast it goes"},
               "extras": {"pos": 1}, "extras_meta": {"type": "map", "value_meta": {"type": "int"}}})";
  }
  std::string dataText() const override {
    return R"({"name": "crate", "speed": 2.5, "extras": {"pos": 1, "top": 2}})";
  }

  // The value box of a row (not its name box).
  AdvanceEditBox* valueBox(uint64_t uKey) const {
    // A row's name box and value box carry the same key, so isKeyLabel has to tell them apart. A
    // box without this user data gives null and is passed over.
    for (AdvanceEditBox* pBox : m_pView->m_vecEditBoxes) {
      const auto* pData = pBox->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData && pData->key == uKey && pData->isKeyLabel == 0) return pBox;
    }
    // Null means no value box is built for that key now; callers must check before typing.
    return nullptr;
  }
  void typeInto(AdvanceEditBox* pBox, const std::string& sText) {
    const MyGUI::IntCoord coord = pBox->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
    typeAndEnter(pBox, sText);
  }
  // Renaming starts from the row's menu, which gives the name box the key focus.
  void rename(uint64_t uKey, const std::string& sText) {
    rightClickRow(uKey);
    clickEntry("Rename");
    endFrame();
    // A fatal assertion leaves only this helper, not the calling test. It also keeps at() below
    // from throwing when the row has no name box.
    ASSERT_EQ(m_pView->m_mapNameEditors.count(uKey), 1u);
    typeAndEnter(m_pView->m_mapNameEditors.at(uKey), sText);
  }
  // The box must already have the key focus. Nothing here clears its old text: the tests count on
  // the typed characters replacing it, as "4.5" typed over 2.5 gives 4.5.
  void typeAndEnter(AdvanceEditBox* pBox, const std::string& sText) {
    ASSERT_TRUE(pBox->isEditing());
    for (const char c : sText) {
      // The cast through unsigned char stops a byte above 127 from being sign-extended into a huge
      // code. One key press is sent per byte, so the text should be ASCII.
      m_gui.injectKeyPress(0, uint32_t(static_cast<unsigned char>(c)));
      m_gui.injectKeyRelease(0);
    }
    pressKey(MyGUI::KeyCode::Return);
    endFrame();
    draw();
  }
  const DynamicData::Object& root() const { return *m_document.m_root.getObject(); }
};

TEST_F(DynamicDataViewCommitTest, TypedValuesAndNamesReachTheDocument) {
  const uint64_t uSpeed = X(H("speed"), kRoot);
  AdvanceEditBox* pSpeed = valueBox(uSpeed);
  ASSERT_NE(pSpeed, nullptr) << m_log.all();
  typeInto(pSpeed, "4.5");
  // Doubles are turned into text with six decimals, so 4.5 reads back as "4.500000", while the int
  // members below read as plain "1" and "2".
  EXPECT_EQ(root().find(H("speed")).toString(), "4.500000");
  EXPECT_EQ(m_iChanges, 1);
  EXPECT_EQ(root().find(H("name")).toString(), "crate") << "nothing else changed";

  // The map member's name box renames it; the collapsed state and the value go with it.
  const uint64_t uExtras = X(H("extras"), kRoot);
  // A row's key is built from its name and its parent's key. Renaming "pos" to "left" therefore
  // changes the key, and the row is looked up anew as uLeft afterwards.
  const uint64_t uPos = X(H("pos"), uExtras);
  rename(uPos, "left");
  EXPECT_EQ(m_iChanges, 2);
  const DynamicData::Object* pExtras = root().find(H("extras")).getObject();
  ASSERT_NE(pExtras, nullptr);
  EXPECT_EQ(pExtras->find(H("left")).toString(), "1");
  EXPECT_FALSE(pExtras->contains(H("pos")));
  EXPECT_EQ(pExtras->keyAt(0), H("left")) << "the member keeps its place";

  // A taken name is put back in the box and changes nothing.
  const uint64_t uLeft = X(H("left"), uExtras);
  rename(uLeft, "top");
  // Still 2, one for the speed and one for the first rename: a refused name must not be reported
  // as a change.
  EXPECT_EQ(m_iChanges, 2);
  EXPECT_EQ(pExtras->find(H("left")).toString(), "1");
  EXPECT_EQ(pExtras->find(H("top")).toString(), "2");
  EXPECT_EQ(m_pView->m_mapNameEditors.at(uLeft)->mText, "left");
}

TEST_F(DynamicDataViewCommitTest, ARenamedNodeKeepsItsCollapsedState) {
  const uint64_t uExtras = X(H("extras"), kRoot);
  m_pView->m_mapCollapsed[uExtras].collapsed = true;
  // The collapsed flag was written straight into the map, so the view is marked dirty for the next
  // draw to take it up.
  m_pView->m_bDirty = true;
  draw();
  ASSERT_EQ(m_pView->m_mapNameEditors.count(uExtras), 1u);
  m_pView->focusEditor(uExtras);
  endFrame();
  typeAndEnter(m_pView->m_mapNameEditors.at(uExtras), "bag");
  const uint64_t uBag = X(H("bag"), kRoot);
  EXPECT_TRUE(root().contains(H("bag")));
  // The state has to move, not be copied: it is found under the new key, and the old key's entry
  // is gone.
  ASSERT_EQ(m_pView->m_mapCollapsed.count(uBag), 1u);
  EXPECT_TRUE(m_pView->m_mapCollapsed.at(uBag).collapsed);
  EXPECT_EQ(m_pView->m_mapCollapsed.count(uExtras), 0u);
  // "top" is in the data, so an open node would show a row for it under the new key.
  EXPECT_EQ(rowOf(X(H("top"), uBag)), nullptr) << "still collapsed: its members have no rows";
}

TEST_F(DynamicDataViewCommitTest, TabAsksForTheNextBoxAndWrapsAround) {
  ASSERT_GE(m_pView->m_vecEditBoxes.size(), 3u);
  const std::vector<AdvanceEditBox*> vecBoxes = m_pView->m_vecEditBoxes;
  // Every box gets a tab stop first, so that the one cleared next is the only box to skip: from
  // box 0 forwards, 1 is passed over and 2 is reached.
  for (AdvanceEditBox* pBox : vecBoxes)
    pBox->mTabStop = true;
  vecBoxes[1]->mTabStop = false;
  m_pView->focusNextEditBox(vecBoxes[0], false);
  // The request is read while still pending, with no frame ended in between.
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, vecBoxes[2]) << "a box without a tab stop is passed over";
  m_pView->focusNextEditBox(vecBoxes[0], true);
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, vecBoxes.back()) << "backwards from the first wraps to the last";
  m_pView->focusNextEditBox(vecBoxes.back(), false);
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, vecBoxes[0]) << "forwards from the last wraps to the first";
}

TEST_F(DynamicDataViewCommitTest, ARowsToolTipShowsTheTemplatesHelpText) {
  MyGUI::Widget* pRow = rowOf(X(H("speed"), kRoot));
  ASSERT_NE(pRow, nullptr);
  // The handler is called directly, so the test needs no pointer movement or hover time.
  m_pView->onRowToolTip(pRow, MyGUI::ToolTipInfo(MyGUI::ToolTipInfo::Show, 0, MyGUI::IntPoint(700, 400)));
  EditorToolTip* pToolTip = EditorToolTip::get();
  ASSERT_NE(pToolTip, nullptr);
  ASSERT_NE(pToolTip->mTextBox, nullptr);
  EXPECT_TRUE(pToolTip->mTextBox->getVisible());
  EXPECT_EQ(pToolTip->mTextBox->getCaption().asUTF8(), "How fast it goes");
  m_pView->onRowToolTip(pRow, MyGUI::ToolTipInfo(MyGUI::ToolTipInfo::Hide));
  EXPECT_FALSE(pToolTip->mTextBox->getVisible());
}

TEST_F(DynamicDataViewCommitTest, AChosenFileIsStoredAsItsDataPath) {
  const uint64_t uPath = X(H("path"), kRoot);
  m_pView->chooseFile(uPath);
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  ASSERT_NE(pDialog, nullptr);
  pDialog->setNameText("$TEST_DATA/crate.json");
  ASSERT_TRUE(pDialog->accept()) << pDialog->getStatus();
  EXPECT_EQ(m_document.m_root.getObject()->find(H("path")).toString(), "$TEST_DATA/crate.json");
  EXPECT_EQ(m_iChanges, 1);

  // A view that goes while its dialog is open takes the dialog with it.
  m_pView->chooseFile(uPath);
  // Without an open dialog here, the null check after the view's destruction would prove nothing.
  ASSERT_NE(DialogUtil::getOpenDialog(), nullptr);
  MyGUI::WidgetManager::getInstance().destroyWidget(m_pView);
  // The widget is destroyed, so the member would otherwise dangle.
  m_pView = nullptr;
  EXPECT_EQ(DialogUtil::getOpenDialog(), nullptr);
}

// While a content is edited, a file inside its folder is written as a path into the content, by
// the file chooser and by a path typed into the row's box; files elsewhere keep their own key.
TEST_F(DynamicDataViewCommitTest, AFileOfTheEditedContentIsStoredAsAContentPath) {
  const std::string sUuid = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
  const std::filesystem::path content = m_dir.path() / "mod";
  // An ofstream does not create folders, so they must exist before the file is written. The
  // temporary stream closes at the end of its statement, which puts the file on disk before the
  // dialog needs it.
  std::filesystem::create_directories(content / "Objects");
  std::ofstream(content / "Objects" / "crate.json") << "{}";
  ASSERT_TRUE(DirectoryManager::addKey("$CONTENT_" + sUuid, content.string()));
  // The same document is set again, now with the content's id, which matches the suffix of the key
  // registered above.
  m_pView->setData(&m_document, nullptr, kRoot, Uuid::fromString(sUuid));
  draw();
  const uint64_t uPath = X(H("path"), kRoot);
  auto path = [this] { return root().find(H("path")).toString(); };

  m_pView->chooseFile(uPath);
  ASSERT_NE(DialogUtil::getOpenDialog(), nullptr);
  DialogUtil::getOpenDialog()->setNameText((content / "Objects" / "crate.json").string());
  ASSERT_TRUE(DialogUtil::getOpenDialog()->accept()) << DialogUtil::getOpenDialog()->getStatus();
  EXPECT_EQ(path(), "$CONTENT_DATA/Objects/crate.json");

  m_pView->chooseFile(uPath);
  ASSERT_NE(DialogUtil::getOpenDialog(), nullptr);
  DialogUtil::getOpenDialog()->setNameText("$TEST_DATA/crate.json");
  ASSERT_TRUE(DialogUtil::getOpenDialog()->accept()) << DialogUtil::getOpenDialog()->getStatus();
  EXPECT_EQ(path(), "$TEST_DATA/crate.json") << "a file outside the content keeps its key";

  AdvanceEditBox* pBox = valueBox(uPath);
  ASSERT_NE(pBox, nullptr);
  // The member holds "$TEST_DATA/crate.json" at this point, so the expected content path can only
  // come from this typed text.
  typeInto(pBox, (content / "Objects" / "crate.json").string());
  EXPECT_EQ(path(), "$CONTENT_DATA/Objects/crate.json") << "typed as a file-system path";
  // typeInto ends with a draw, which may have rebuilt the boxes, so the pointer is fetched again.
  pBox = valueBox(uPath);
  ASSERT_NE(pBox, nullptr);
  typeInto(pBox, "$CONTENT_" + sUuid + "/Objects/crate.json");
  EXPECT_EQ(path(), "$CONTENT_DATA/Objects/crate.json") << "typed with the content's own key";
}

} // namespace

} // namespace dynamic_data_view_commit_test
