// The editors' file dialogs drawn in the GUI, driven through the GUI's mouse and key input: the
// browser's rows under the filters, folders entered, a file accepted by click, double click or
// Enter, a cancel that leaves the caller's output alone, typed paths outside the data folders
// refused, the save dialog's replacement confirmation, and the shell operations' argument
// vectors.
#include "MyGuiCommon/FileDialog.h"
#include "DataFolderGuiFixture.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorHelpers.h"

#include <cstdio>

namespace file_dialog_test {

namespace {

// Runs the dialogs against a small folder tree on disk. A test opens a dialog through DialogUtil,
// fetches it with getOpenDialog, sends clicks and keys, and calls frame() before looking at the
// outcome. What was accepted arrives through the callback, which writes to a local string. The Gui
// and Textures folders in the expected rows are not written here; they come with the base fixture.
class FileDialogTest : public DataFolderGuiFixture {
protected:
  // The names are picked for the filters: B.JSON tests that case is ignored, while c.txt and
  // model.rend must stay hidden under the json filter. The nested folders give the parent row
  // somewhere to lead.
  void SetUp() override {
    DataFolderGuiFixture::SetUp();
    writeFile("a.json", "{}");
    writeFile("B.JSON", "{}");
    writeFile("c.txt", "text");
    writeFile("model.rend", "{}");
    writeFile("Sub/d.json", "{\"d\": 1}");
    writeFile("Sub/Deeper/e.json", "{}");
  }
  void TearDown() override {
    // A dialog left open closes with the GUI it was drawn in.
    if (FileDialog* pDialog = DialogUtil::getOpenDialog()) pDialog->cancel();
    DataFolderGuiFixture::TearDown();
  }

  // Returns what is on screen from top to bottom, at most kVisibleRows captions. Row slots without
  // a widget or with a hidden one are skipped, so the length equals the number of entries shown as
  // long as the list needs no scrolling.
  static std::vector<std::string> rowTexts(const FileDialog& dialog) {
    std::vector<std::string> vec;
    for (size_t i = 0; i < FileDialog::kVisibleRows; ++i) {
      MyGUI::Widget* pRow = dialog.getRowWidget(i);
      if (pRow != nullptr && pRow->getVisible())
        vec.push_back(pRow->castType<MyGUI::Button>()->getCaption().asUTF8());
    }
    return vec;
  }
  // Clicks the visible row with the caption; false when there is none.
  bool clickRow(FileDialog& dialog, const std::string& sCaption, bool bDouble = false) {
    for (size_t i = 0; i < FileDialog::kVisibleRows; ++i) {
      MyGUI::Widget* pRow = dialog.getRowWidget(i);
      if (pRow == nullptr || !pRow->getVisible() ||
          pRow->castType<MyGUI::Button>()->getCaption().asUTF8() != sCaption)
        continue;
      if (bDouble)
        doubleClickWidget(pRow);
      else
        clickWidget(pRow);
      // The click may enter a folder and refill the rows, or close the dialog. So the frame is run
      // and the search ends at the first match instead of reading on through changed rows.
      frame();
      return true;
    }
    return false;
  }

  // The first entry is active when a dialog opens, and the filter button moves on to the next one.
  // A pattern may end in a semicolon.
  const DialogUtil::Filter m_jsonFirst{{"json (.json)", "*.json;"}, {"everything", "*"}};
};

TEST_F(FileDialogTest, OpenListsFoldersThenAdmittedFilesAndAcceptsAClickedFile) {
  std::string sOut = "untouched";
  int iCalls = 0;
  ASSERT_TRUE(
      DialogUtil::openFileDialog("#{EDITOR_DIALOG_OPEN_TITLE}", m_jsonFirst, [&](const std::string& s) {
        sOut = s;
        ++iCalls;
      }));
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  ASSERT_NE(pDialog, nullptr);
  // The second call returns false and leaves the first dialog as it is; the rest of the test goes
  // on using that one.
  EXPECT_FALSE(DialogUtil::openFileDialog("again", m_jsonFirst, [](const std::string&) {}))
      << "one file dialog at a time";
  frame();
  EXPECT_EQ(pDialog->getFolder(), "$GAME_DATA");
  // a.json before B.JSON shows that sorting ignores case, since plain byte order would put the
  // capital B first.
  EXPECT_EQ(rowTexts(*pDialog), (std::vector<std::string>{"Gui/", "Sub/", "Textures/", "a.json", "B.JSON"}))
      << "the data folder's top has no parent row; folders first; the filter admits any case";

  clickWidget(pDialog->getFilterButton());
  frame();
  EXPECT_EQ(pDialog->getFilterIndex(), 1u);
  // Three folders plus a.json, B.JSON, c.txt and model.rend make 7. Folders are listed whatever
  // the filter says.
  EXPECT_EQ(rowTexts(*pDialog).size(), 7u) << "every file under the second filter";

  ASSERT_TRUE(clickRow(*pDialog, "Sub/"));
  EXPECT_EQ(pDialog->getFolder(), "$GAME_DATA/Sub");
  EXPECT_EQ(rowTexts(*pDialog), (std::vector<std::string>{"../", "Deeper/", "d.json"}));
  ASSERT_TRUE(clickRow(*pDialog, "d.json"));
  EXPECT_EQ(pDialog->getNameText(), "d.json");
  EXPECT_EQ(iCalls, 0) << "a single click only picks the name";
  clickWidget(pDialog->getAcceptButton());
  frame();
  EXPECT_EQ(iCalls, 1);
  // The folder is shown with its $GAME_DATA key, but the caller receives the resolved path, with
  // forward slashes.
  EXPECT_EQ(sOut, fullPath("Sub/d.json"));
  EXPECT_EQ(sOut.find('\\'), std::string::npos);
  EXPECT_EQ(DialogUtil::getOpenDialog(), nullptr) << "the dialog closed";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(FileDialogTest, DoubleClickAndEnterAcceptAndTheParentRowGoesBack) {
  std::string sOut;
  ASSERT_TRUE(DialogUtil::openFileDialog("Open", m_jsonFirst, [&](const std::string& s) { sOut = s; }));
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  frame();
  ASSERT_TRUE(clickRow(*pDialog, "Sub/"));
  ASSERT_TRUE(clickRow(*pDialog, "Deeper/"));
  ASSERT_TRUE(clickRow(*pDialog, "../"));
  EXPECT_EQ(pDialog->getFolder(), "$GAME_DATA/Sub");
  // The double click accepts by itself, without the accept button, and clickRow has already run
  // the frame that follows.
  ASSERT_TRUE(clickRow(*pDialog, "d.json", true));
  EXPECT_EQ(sOut, fullPath("Sub/d.json"));

  sOut.clear();
  ASSERT_TRUE(DialogUtil::openFileDialog("Open", m_jsonFirst, [&](const std::string& s) { sOut = s; }));
  // Fetched anew, because the earlier pointer belongs to the dialog that closed on the double
  // click.
  pDialog = DialogUtil::getOpenDialog();
  frame();
  // The click gives the name box the key focus. Without it the typed text and Return would not
  // reach the box.
  clickWidget(pDialog->getNameBox());
  typeText("Sub\\Deeper\\e.json");
  pressKey(MyGUI::KeyCode::Return);
  frame();
  EXPECT_EQ(sOut, fullPath("Sub/Deeper/e.json")) << "typed backslashes read as folder separators";
}

// Cancels in three ways: by button, by Escape and by the owner's call. The output starts as
// "untouched" instead of empty, so a callback that passed an empty string would show up too.
TEST_F(FileDialogTest, CancelLeavesTheOutputUntouched) {
  for (const bool bEscape : {false, true}) {
    SCOPED_TRACE(bEscape ? "Escape" : "the cancel button");
    std::string sOut = "untouched";
    ASSERT_TRUE(DialogUtil::openFileDialog("Open", m_jsonFirst, [&](const std::string& s) { sOut = s; }));
    FileDialog* pDialog = DialogUtil::getOpenDialog();
    frame();
    // A file is picked first, so the cancel has a valid choice to throw away.
    ASSERT_TRUE(clickRow(*pDialog, "a.json"));
    if (bEscape) {
      clickWidget(pDialog->getNameBox());
      pressKey(MyGUI::KeyCode::Escape);
    } else {
      clickWidget(pDialog->getCancelButton());
    }
    frame();
    EXPECT_EQ(DialogUtil::getOpenDialog(), nullptr);
    // pDialog is still read after the dialog has closed. This relies on closing to hide the window
    // and keep the object alive.
    EXPECT_FALSE(pDialog->getWindow()->getVisible());
    EXPECT_EQ(sOut, "untouched");
  }
  // Its owner going away cancels it too: the callback never runs.
  std::string sOut = "untouched";
  ASSERT_TRUE(DialogUtil::openFileDialog("Open", m_jsonFirst, [&](const std::string& s) { sOut = s; }));
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  frame();
  // Fills in a name that would be accepted, so the refusal by accept() below can only be due to
  // the cancel.
  pDialog->setNameText("a.json");
  DialogUtil::cancelOpenDialog();
  EXPECT_EQ(DialogUtil::getOpenDialog(), nullptr);
  EXPECT_FALSE(pDialog->accept()) << "a cancelled dialog accepts nothing";
  EXPECT_EQ(sOut, "untouched");
}

TEST_F(FileDialogTest, TypedPathsOutsideTheDataFoldersAreRefused) {
  // The file really exists beside the data folder, so the refusals below cannot be put down to a
  // missing file.
  writeFile("../outside.json", "{}");
  struct Case {
    const char* szTyped;
    bool bTaken;
  };
  const std::string sOutside = (m_data.path() / "outside.json").string();
  // The refused entries climb out with "..", directly or from a subfolder or behind the key, use
  // an unknown key, or give an absolute path. The last two name nothing usable: blanks, and a file
  // that is not in the folder. "Sub/../../outside.json" goes one level down and two up, so it ends
  // one level above the data folder.
  const Case arrCases[] = {
      {"a.json", true},
      {"$GAME_DATA/Sub/d.json", true},
      {"../outside.json", false},
      {"Sub/../../outside.json", false},
      {"$GAME_DATA/../outside.json", false},
      {"$NO_SUCH_KEY/a.json", false},
      {sOutside.c_str(), false},
      {"/etc/passwd", false},
      {"   ", false},
      {"missing.json", false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szTyped);
    std::string sOut = "untouched";
    ASSERT_TRUE(DialogUtil::openFileDialog("Open", m_jsonFirst, [&](const std::string& s) { sOut = s; }));
    FileDialog* pDialog = DialogUtil::getOpenDialog();
    frame();
    clickWidget(pDialog->getNameBox());
    typeText(c.szTyped);
    clickWidget(pDialog->getAcceptButton());
    frame();
    EXPECT_EQ(sOut != "untouched", c.bTaken);
    if (!c.bTaken) {
      EXPECT_EQ(DialogUtil::getOpenDialog(), pDialog) << "a refused path keeps the dialog open";
      EXPECT_FALSE(pDialog->getStatus().empty());
      // A refused path leaves the dialog open, and as one dialog is allowed at a time, the next
      // case could not open its own without this cancel.
      pDialog->cancel();
    }
  }
  EXPECT_TRUE(m_log.warned("The file dialog refuses a path outside the data folders: ../outside.json"));
  EXPECT_FALSE(m_log.contains("EDITOR_DIALOG")) << "no raw tag reached the log";
}

// An existing file needs two accepts, a new name one. The save dialog is given no filter by the
// caller and brings its own, with json first and .rend next.
TEST_F(FileDialogTest, SaveTakesANewNameAndReplacesAnExistingFileOnlyOnASecondAccept) {
  std::string sOut;
  ASSERT_TRUE(
      DialogUtil::saveFileDialog("#{EDITOR_DIALOG_SAVE_TITLE}", [&](const std::string& s) { sOut = s; }));
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  frame();
  EXPECT_EQ(rowTexts(*pDialog), (std::vector<std::string>{"Gui/", "Sub/", "Textures/", "a.json", "B.JSON"}));
  clickWidget(pDialog->getFilterButton());
  frame();
  EXPECT_EQ(rowTexts(*pDialog), (std::vector<std::string>{"Gui/", "Sub/", "Textures/", "model.rend"}));
  ASSERT_TRUE(clickRow(*pDialog, "model.rend"));
  clickWidget(pDialog->getAcceptButton());
  frame();
  EXPECT_TRUE(sOut.empty()) << "an existing file waits for confirmation";
  // The first accept calls nothing back and just sets this status. The second accept, with the
  // name unchanged, counts as the answer.
  EXPECT_EQ(pDialog->getStatus(), "#{EDITOR_DIALOG_CONFIRM_REPLACE}");
  clickWidget(pDialog->getAcceptButton());
  frame();
  EXPECT_EQ(sOut, fullPath("model.rend"));

  ASSERT_TRUE(DialogUtil::saveFileDialog("Save", [&](const std::string& s) { sOut = s; }));
  pDialog = DialogUtil::getOpenDialog();
  frame();
  clickWidget(pDialog->getNameBox());
  typeText("NoFolder/new.json");
  pressKey(MyGUI::KeyCode::Return);
  frame();
  // A folder that does not exist is refused, not created. The dialog stays open, so the corrected
  // name goes into the same one.
  EXPECT_EQ(pDialog->getStatus(), "#{EDITOR_DIALOG_NO_SUCH_FOLDER}");
  pDialog->setNameText("Sub/new.json");
  // The name box still has the key focus from the earlier click, and setNameText does not take it
  // away, so Return accepts.
  pressKey(MyGUI::KeyCode::Return);
  frame();
  EXPECT_EQ(sOut, fullPath("Sub/new.json")) << "a new name in an existing folder is taken at once";
}

TEST_F(FileDialogTest, TheDialogIsDrawnOverTheFrame) {
  ASSERT_TRUE(
      DialogUtil::openFileDialog("#{EDITOR_DIALOG_OPEN_TITLE}", m_jsonFirst, [](const std::string&) {}));
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  // Cleared to pure blue, a colour the dark panel lacks, so one pixel tells whether the dialog
  // covers a spot.
  frame({0.0f, 0.0f, 1.0f, 1.0f});
  const std::vector<uint8_t> vecPixels = readBack();
  ASSERT_EQ(vecPixels.size(), size_t(kWidth) * kHeight * 4);
  const MyGUI::IntCoord window = pDialog->getWindow()->getAbsoluteCoord();
  EXPECT_EQ(pixel(vecPixels, 5, 5), (std::array<int, 3>{0, 0, 255})) << "outside: the clear colour";
  // Four pixels in from the lower left corner, the sample falls on the panel itself.
  const std::array<int, 3> inside = pixel(vecPixels, window.left + 4, window.top + window.height - 4);
  EXPECT_LT(inside[2], 90) << "inside: the dark panel, not the clear colour";
  // The caption of the first row has drawn text: the row is not of one colour.
  const MyGUI::IntCoord row = pDialog->getRowWidget(0)->getAbsoluteCoord();
  // Counts pixels whose red value is above 150 in the first 80 columns of the row. The blue
  // background has no red, so a row that was not drawn would count 0.
  int iBright = 0;
  for (int x = row.left; x < row.left + 80; ++x)
    for (int y = row.top; y < row.bottom(); ++y)
      if (pixel(vecPixels, x, y)[0] > 150) ++iBright;
  EXPECT_GT(iBright, 10) << "the row's name is written";
  saveShot(vecPixels, "h148-file-dialog");
}

// A launcher that records its arguments stands in for the real one, so no program starts. Four
// calls are made and three launches expected, which moves the later results up by one index.
TEST_F(FileDialogTest, ShellOperationsStartTheOpenerWithAnArgumentVector) {
  std::vector<std::vector<std::string>> vecLaunches;
  DialogUtil::setLauncher([&](const std::vector<std::string>& vec) {
    vecLaunches.push_back(vec);
    return true;
  });
  // Shows the folder that holds the file, so the argument expected below is Sub and not d.json.
  DialogUtil::showInExplorer("$GAME_DATA/Sub/d.json");
  DialogUtil::showInExplorer("$GAME_DATA/../outside.json");
  DialogUtil::openWithShell("$GAME_DATA/a.json");
  // The text stays one element of the vector, so no shell splits it at the semicolon or the
  // spaces. The "./" put in front keeps the leading dash from being read as an option.
  DialogUtil::openWithShell("-x; rm -rf ~ \"quoted\"");
  // The launcher refers to the local vecLaunches, so it has to be removed before the test returns.
  // It comes ahead of the ASSERT below, which can leave the function early.
  DialogUtil::setLauncher({});
  ASSERT_EQ(vecLaunches.size(), 3u) << "a path outside the data folders shows nothing";
  EXPECT_EQ(vecLaunches[0], (std::vector<std::string>{"xdg-open", fullPath("Sub")}));
  EXPECT_EQ(vecLaunches[1], (std::vector<std::string>{"xdg-open", fullPath("a.json")}));
  EXPECT_EQ(vecLaunches[2], (std::vector<std::string>{"xdg-open", "./-x; rm -rf ~ \"quoted\""}))
      << "one argument, never an option of the opener";
  EXPECT_TRUE(m_log.contains("Cannot show a file outside the data folders"));
}

TEST_F(FileDialogTest, WidgetsFitTheirChildren) {
  MyGUI::Widget* pParent = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(10, 10, 500, 500), MyGUI::Align::Default, "Main");
  // With no children there is nothing to enclose, so the size shrinks to 0 by 0 instead of staying
  // 500 by 500.
  fitWidgetToChildren(pParent);
  EXPECT_EQ(pParent->getSize(), MyGUI::IntSize(0, 0));
  pParent->createWidget<MyGUI::Widget>("PanelEmpty", MyGUI::IntCoord(5, 40, 20, 10), MyGUI::Align::Default);
  pParent->createWidget<MyGUI::Widget>("PanelEmpty", MyGUI::IntCoord(30, 2, 10, 5), MyGUI::Align::Default);
  fitWidgetToChildren(pParent);
  // The size reaches from the parent's own corner to the furthest edges. Right edges are 5 + 20 =
  // 25 and 30 + 10 = 40, bottom edges 40 + 10 = 50 and 2 + 5 = 7, which gives 40 by 50. Width and
  // height may come from different children, and the gap at the left and top is kept.
  EXPECT_EQ(pParent->getSize(), MyGUI::IntSize(40, 50));
  MyGUI::Gui::getInstance().destroyWidget(pParent);
}

} // namespace

} // namespace file_dialog_test
