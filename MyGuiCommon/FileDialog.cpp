/*
 * Builds a popup that browses the data folders and hands one chosen full path to a callback.
 * showFolder reads a folder into m_vecEntries, and a fixed set of row widgets shows the part of
 * that list that starts at m_uFirstRow. Row clicks and typed names meet in accept, which resolves
 * the text, enters folders, and otherwise reports a problem or closes and calls back. Closing only
 * hides the window, as it can happen inside an event of one of its own widgets; the destructor
 * destroys it. The current folder is held as a data path, and only the result is a full path.
 */
#include "MyGuiCommon/FileDialog.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace {

constexpr int kWidth = 760;
constexpr int kRowHeight = 28;
const MyGUI::Colour kWindowColour(43.0f / 255.0f, 48.0f / 255.0f, 51.0f / 255.0f, 0.97f);
const MyGUI::Colour kTextColour(0.99f, 0.99f, 0.99f);
const MyGUI::Colour kErrorColour(0.99f, 0.45f, 0.45f);
const MyGUI::Colour kFolderColour(1.0f, 208.0f / 255.0f, 68.0f / 255.0f);

std::string localised(const std::string& sText) {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->localise(sText) : sText;
}

// Changes only A to Z, so the bytes of UTF-8 names stay intact; accented letters still differ by
// case.
std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The part of a data path before its last "/": its folder ("" for a bare key).
std::string parentOf(const std::string& sPath) {
  const size_t uSlash = sPath.find_last_of('/');
  return uSlash == std::string::npos ? std::string() : sPath.substr(0, uSlash);
}

// A toolkit delegate of a lambda (each with an id of its own, so that removing one removes only it).
template <typename... Args, typename F> MyGUI::delegates::DelegateFunction<Args...>* bound(F fn) {
  static int64_t s_iNextId = 0;
  return MyGUI::newDelegate(std::function<void(Args...)>(std::move(fn)), ++s_iNextId);
}

std::string forwardSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

} // namespace

FileDialog::FileDialog(Mode eMode, const std::string& sTitle, DialogUtil::Filter filter,
                       DialogUtil::ChosenCallback fnChosen)
    : m_eMode(eMode), m_filter(std::move(filter)), m_fnChosen(std::move(fnChosen)) {
  // The list must not be empty: showFolder indexes it and nextFilter takes a remainder by its
  // size.
  if (m_filter.empty()) m_filter.push_back({"#{EDITOR_DIALOG_ALL_FILES}", "*"});
  build(sTitle);
  if (!showFolder("$GAME_DATA")) setStatus("#{EDITOR_DIALOG_NO_DATA_FOLDER}", true);
}

// A focus request naming the name box must not outlive it.
static void forgetPendingFocus(MyGUI::Widget* pName) {
  if (g_rigworkGuiSystemManager != nullptr && pName != nullptr &&
      g_rigworkGuiSystemManager->m_pPendingKeyFocus == pName) {
    g_rigworkGuiSystemManager->m_pPendingKeyFocus = nullptr;
    g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
  }
}

FileDialog::~FileDialog() {
  forgetPendingFocus(m_pName);
  MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr();
  if (pWidgets == nullptr) return;
  // Unregistered before the window is destroyed, so that the destruction does not call back into
  // _unlinkWidget.
  pWidgets->unregisterUnlinker(this);
  if (m_pWindow != nullptr) pWidgets->destroyWidget(m_pWindow);
}

// The toolkit reports each widget it destroys, and only the window matters here, as its children
// go with it. When something else destroys the window, the pointers are cleared and the dialog
// counts as closed without running the callback.
void FileDialog::_unlinkWidget(MyGUI::Widget* pWidget) {
  if (pWidget != m_pWindow) return;
  forgetPendingFocus(m_pName);
  m_pWindow = nullptr;
  m_pFolderText = m_pStatusText = nullptr;
  m_pFilter = m_pAccept = m_pCancel = nullptr;
  m_pName = nullptr;
  m_vecRows.clear();
  m_bClosed = true;
}

void FileDialog::build(const std::string& sTitle) {
  MyGUI::Gui& gui = MyGUI::Gui::getInstance();
  MyGUI::WidgetManager::getInstance().registerUnlinker(this);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const int iHeight = 150 + int(kVisibleRows) * kRowHeight;
  // Centred, but never off the top or left: a view 640 wide would give (640 - 760) / 2 = -60,
  // which becomes 0.
  const int iLeft = std::max(0, (view.width - kWidth) / 2), iTop = std::max(0, (view.height - iHeight) / 2);
  m_pWindow = gui.createWidget<MyGUI::Widget>("PanelSkin", MyGUI::IntCoord(iLeft, iTop, kWidth, iHeight),
                                              MyGUI::Align::Default, "Popup", "FileDialog");
  m_pWindow->setColour(kWindowColour);
  auto text = [&](const MyGUI::IntCoord& coord, const std::string& sName) {
    MyGUI::TextBox* pText =
        m_pWindow->createWidget<MyGUI::TextBox>("TextBox", coord, MyGUI::Align::Default, sName);
    pText->setTextColour(kTextColour);
    pText->setTextAlign(MyGUI::Align::Left | MyGUI::Align::VCenter);
    pText->setNeedMouseFocus(false);
    return pText;
  };
  text(MyGUI::IntCoord(12, 4, kWidth - 24, 28), "Title")->setCaption(localised(sTitle));
  m_pFolderText = text(MyGUI::IntCoord(12, 32, kWidth - 24, 28), "Folder");
  int iY = 62;
  for (size_t i = 0; i < kVisibleRows; ++i, iY += kRowHeight) {
    MyGUI::Button* pRow = m_pWindow->createWidget<MyGUI::Button>(
        "ListItem", MyGUI::IntCoord(12, iY, kWidth - 24, kRowHeight - 2), MyGUI::Align::Default,
        "Row" + std::to_string(i));
    pRow->setTextAlign(MyGUI::Align::Left | MyGUI::Align::VCenter);
    // The handlers capture the row's place and not an entry, because the same row shows different
    // entries as the list scrolls; clickRow adds m_uFirstRow.
    pRow->eventMouseButtonClick += bound<MyGUI::Widget*>([this, i](MyGUI::Widget*) { clickRow(i, false); });
    pRow->eventMouseButtonDoubleClick +=
        bound<MyGUI::Widget*>([this, i](MyGUI::Widget*) { clickRow(i, true); });
    // A positive wheel delta moves towards the start of the list, three rows at a time.
    pRow->eventMouseWheel +=
        bound<MyGUI::Widget*, int>([this](MyGUI::Widget*, int iDelta) { scroll(iDelta > 0 ? -3 : 3); });
    m_vecRows.push_back(pRow);
  }
  iY += 6;
  m_pName = m_pWindow->createWidget<MyGUI::EditBox>("Field", MyGUI::IntCoord(12, iY, kWidth - 260, 32),
                                                    MyGUI::Align::Default, "Name");
  m_pName->eventEditSelectAccept += bound<MyGUI::EditBox*>([this](MyGUI::EditBox*) { accept(); });
  m_pName->eventKeyButtonPressed += bound<MyGUI::Widget*, MyGUI::KeyCode, MyGUI::Char>(
      [this](MyGUI::Widget*, MyGUI::KeyCode key, MyGUI::Char) {
        if (key == MyGUI::KeyCode::Escape) cancel();
      });
  m_pFilter = m_pWindow->createWidget<MyGUI::Button>("FlatButton", MyGUI::IntCoord(kWidth - 240, iY, 228, 32),
                                                     MyGUI::Align::Default, "Filter");
  m_pFilter->eventMouseButtonClick += bound<MyGUI::Widget*>([this](MyGUI::Widget*) { nextFilter(); });
  iY += 38;
  m_pStatusText = text(MyGUI::IntCoord(12, iY, kWidth - 320, 32), "Status");
  m_pAccept = m_pWindow->createWidget<MyGUI::Button>("FlatButton", MyGUI::IntCoord(kWidth - 300, iY, 140, 32),
                                                     MyGUI::Align::Default, "Accept");
  m_pAccept->setCaption(localised(m_eMode == Mode::Open ? "#{EDITOR_DIALOG_OPEN}" : "#{EDITOR_DIALOG_SAVE}"));
  m_pAccept->eventMouseButtonClick += bound<MyGUI::Widget*>([this](MyGUI::Widget*) { accept(); });
  m_pCancel = m_pWindow->createWidget<MyGUI::Button>("FlatButton", MyGUI::IntCoord(kWidth - 152, iY, 140, 32),
                                                     MyGUI::Align::Default, "Cancel");
  m_pCancel->setCaption(localised("#{MENU_CANCEL}"));
  m_pCancel->eventMouseButtonClick += bound<MyGUI::Widget*>([this](MyGUI::Widget*) { cancel(); });
  m_pFilter->setCaption(localised(m_filter[0].first));
  // The name box takes the typing from the next frame on (widgets ask the GUI system for the focus).
  if (g_rigworkGuiSystemManager != nullptr) {
    g_rigworkGuiSystemManager->m_pPendingKeyFocus = m_pName;
    g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
  }
}

// Tests a name against a list such as "*.png;*.jpg", ignoring the case of A to Z: "Photo.PNG" is
// lowered and ends in ".png", so the first pattern accepts it. Only a star at the front is
// special, so "a*.png" matches just a file of exactly that name. Empty patterns are skipped, and
// an empty list matches nothing.
bool FileDialog::matchesPatterns(const std::string& sName, const std::string& sPatterns) {
  const std::string sLower = lowered(sName);
  size_t uAt = 0;
  while (uAt <= sPatterns.size()) {
    size_t uEnd = sPatterns.find(';', uAt);
    if (uEnd == std::string::npos) uEnd = sPatterns.size();
    const std::string sPattern = lowered(sPatterns.substr(uAt, uEnd - uAt));
    uAt = uEnd + 1;
    if (sPattern.empty()) continue;
    if (sPattern == "*" || sPattern == "*.*") return true;
    if (sPattern.size() > 1 && sPattern[0] == '*') {
      const std::string sTail = sPattern.substr(1);
      // The size is compared first, since for a name shorter than the tail the subtraction would
      // wrap.
      if (sLower.size() >= sTail.size() &&
          sLower.compare(sLower.size() - sTail.size(), sTail.size(), sTail) == 0)
        return true;
    } else if (sPattern == sLower) {
      return true;
    }
  }
  return false;
}

// Collects into local lists and changes the dialog only after the read, so every return of false
// leaves the old folder, rows and scroll position in place.
bool FileDialog::showFolder(const std::string& sDataFolder) {
  std::string sFull;
  if (!DirectoryManager::validatePath(sDataFolder, "")) return false;
  sFull = DirectoryManager::getFullPath(sDataFolder);
  std::error_code error;
  if (!std::filesystem::is_directory(sFull, error)) return false;
  std::vector<Entry> vecFolders, vecFiles;
  for (const auto& entry : std::filesystem::directory_iterator(sFull, error)) {
    const std::string sName = entry.path().filename().string();
    // Separate from the folder's own error code, so an entry that cannot be examined is left out
    // without failing the whole folder after the loop.
    std::error_code entryError;
    if (entry.is_directory(entryError))
      vecFolders.push_back({sName, true, false});
    else if (entry.is_regular_file(entryError) && matchesPatterns(sName, m_filter[m_uFilter].second))
      vecFiles.push_back({sName, false, false});
  }
  if (error) return false;
  // Ignoring case puts "apple" before "Banana", where a plain comparison would put capitals first.
  auto byName = [](const Entry& a, const Entry& b) { return lowered(a.sName) < lowered(b.sName); };
  std::sort(vecFolders.begin(), vecFolders.end(), byName);
  std::sort(vecFiles.begin(), vecFiles.end(), byName);
  m_vecEntries.clear();
  // The data folder's own top has no parent to go to.
  if (sDataFolder.find('/') != std::string::npos) m_vecEntries.push_back({"..", true, true});
  m_vecEntries.insert(m_vecEntries.end(), vecFolders.begin(), vecFolders.end());
  m_vecEntries.insert(m_vecEntries.end(), vecFiles.begin(), vecFiles.end());
  // nextFilter passes m_sFolder itself, so sDataFolder can be this very string and must not be
  // read once the trimming below starts.
  m_sFolder = sDataFolder;
  // With a slash left at the end, parentOf("$GAME_DATA/Gui/") would give the same folder again and
  // ".." would lead nowhere.
  while (!m_sFolder.empty() && m_sFolder.back() == '/')
    m_sFolder.pop_back();
  m_uFirstRow = 0;
  m_sPendingReplace.clear();
  if (m_pFolderText != nullptr) m_pFolderText->setCaption(m_sFolder);
  refreshRows();
  return true;
}

void FileDialog::refreshRows() {
  for (size_t i = 0; i < m_vecRows.size(); ++i) {
    const size_t uEntry = m_uFirstRow + i;
    MyGUI::Button* pRow = m_vecRows[i];
    if (uEntry >= m_vecEntries.size()) {
      pRow->setVisible(false);
      continue;
    }
    const Entry& entry = m_vecEntries[uEntry];
    pRow->setVisible(true);
    pRow->setCaption(entry.bFolder ? entry.sName + "/" : entry.sName);
    pRow->setTextColour(entry.bFolder ? kFolderColour : kTextColour);
  }
}

void FileDialog::scroll(int32_t iRows) {
  // Signed arithmetic lets a step go below 0 before it is clamped. With 5 more entries than rows
  // iMax is 5, so 3 down from row 4 stops at 5 and 3 up from row 2 stops at 0.
  const int64_t iMax = std::max<int64_t>(0, int64_t(m_vecEntries.size()) - int64_t(kVisibleRows));
  m_uFirstRow = size_t(std::clamp<int64_t>(int64_t(m_uFirstRow) + iRows, 0, iMax));
  refreshRows();
}

void FileDialog::clickRow(size_t uRow, bool bDouble) {
  const size_t uEntry = m_uFirstRow + uRow;
  if (m_bClosed || uEntry >= m_vecEntries.size()) return;
  // A copy, because showFolder rebuilds m_vecEntries and would leave a reference dangling.
  const Entry entry = m_vecEntries[uEntry];
  if (entry.bParent) {
    showFolder(parentOf(m_sFolder));
  } else if (entry.bFolder) {
    showFolder(m_sFolder + "/" + entry.sName);
  } else {
    // The box is filled for a double click too, because accept reads the box and not the row.
    setNameText(entry.sName);
    setStatus("", false);
    if (bDouble) accept();
  }
}

void FileDialog::nextFilter() {
  m_uFilter = (m_uFilter + 1) % m_filter.size();
  if (m_pFilter != nullptr) m_pFilter->setCaption(localised(m_filter[m_uFilter].first));
  // Files are filtered while the folder is read, so a new filter needs a new read, which also
  // scrolls back to the top.
  showFolder(m_sFolder);
}

void FileDialog::setNameText(const std::string& sText) {
  // setOnlyText, like getOnlyText below, treats the text as plain, so a "#" in a file name is not
  // taken for a colour tag.
  if (m_pName != nullptr) m_pName->setOnlyText(sText);
}

std::string FileDialog::getNameText() const {
  return m_pName != nullptr ? m_pName->getOnlyText().asUTF8() : "";
}

// Typed text takes one of three forms: "$" begins a data path, "/" a full path that is turned back
// into a data path, and anything else is relative to sFolder, so "icons/a.png" in "$GAME_DATA/Gui"
// becomes "$GAME_DATA/Gui/icons/a.png". On failure sReasonOut gets a text tag to localise and
// sFullOut is left alone.
bool FileDialog::resolveTyped(const std::string& sFolder, const std::string& sTyped, std::string& sFullOut,
                              std::string& sReasonOut) {
  // Done first, so that the tests below have one kind of separator to deal with.
  std::string sText = forwardSlashes(sTyped);
  while (!sText.empty() && (sText.back() == ' ' || sText.back() == '\t'))
    sText.pop_back();
  const size_t uStart = sText.find_first_not_of(" \t");
  sText = uStart == std::string::npos ? std::string() : sText.substr(uStart);
  if (sText.empty()) {
    sReasonOut = "#{EDITOR_DIALOG_NO_NAME}";
    return false;
  }
  std::string sData;
  if (sText[0] == '$')
    sData = sText;
  else if (sText[0] == '/')
    sData = DirectoryManager::replacePathWithKey(sText, false);
  else
    sData = sFolder + "/" + sText;
  // All three forms meet in this test, and getFullPath is called only once it has passed. An empty
  // result from replacePathWithKey is refused here as well.
  if (sData.empty() || !DirectoryManager::validatePath(sData, "")) {
    sReasonOut = "#{EDITOR_DIALOG_OUTSIDE_DATA}";
    return false;
  }
  sFullOut = forwardSlashes(DirectoryManager::getFullPath(sData));
  return true;
}

// Returns true only when the dialog has closed with a path. False does not always mean an error:
// it also covers entering a folder and asking about a replacement.
bool FileDialog::accept() {
  if (m_bClosed) return false;
  const std::string sTyped = getNameText();
  std::string sFull, sReason;
  if (!resolveTyped(m_sFolder, sTyped, sFull, sReason)) {
    if (sReason == "#{EDITOR_DIALOG_OUTSIDE_DATA}")
      RW_LOG_WARNING("The file dialog refuses a path outside the data folders: ", sTyped);
    setStatus(sReason, true);
    return false;
  }
  std::error_code error;
  if (std::filesystem::is_directory(sFull, error)) {
    // A folder is entered, as a click on its row would.
    const std::string sData = DirectoryManager::replacePathWithKey(sFull, false);
    if (!sData.empty() && showFolder(sData)) setNameText("");
    return false;
  }
  if (m_eMode == Mode::Open) {
    if (!std::filesystem::is_regular_file(sFull, error)) {
      setStatus("#{EDITOR_DIALOG_NO_SUCH_FILE}", true);
      return false;
    }
  } else {
    // Saving does not create folders, so the one that is to hold the file must exist already.
    if (!std::filesystem::is_directory(std::filesystem::path(sFull).parent_path(), error)) {
      setStatus("#{EDITOR_DIALOG_NO_SUCH_FOLDER}", true);
      return false;
    }
    // Replacing a file takes two accepts of the same path: the first stores it and asks, the
    // second finds it equal and goes on. Accepting another existing file in between, or showing a
    // folder, makes the question come up again.
    if (std::filesystem::exists(sFull, error) && m_sPendingReplace != sFull) {
      m_sPendingReplace = sFull;
      setStatus("#{EDITOR_DIALOG_CONFIRM_REPLACE}", true);
      return false;
    }
  }
  // The callback is moved into a local and the dialog closed before it runs, so it meets a
  // finished dialog and cannot run twice. sFull is local too, and no member is read after the
  // call.
  DialogUtil::ChosenCallback fnChosen = std::move(m_fnChosen);
  close();
  if (fnChosen) fnChosen(sFull);
  return true;
}

// Leaves m_fnChosen unrun, so a cancelled dialog reports nothing through it.
void FileDialog::cancel() { close(); }

void FileDialog::close() {
  if (m_bClosed) return;
  m_bClosed = true;
  if (m_pWindow != nullptr) m_pWindow->setVisible(false);
  if (g_rigworkGuiSystemManager != nullptr) {
    // A focus request not yet served is dropped, or the hidden name box would still take the
    // typing. If the box already has the focus, a release is requested in its place.
    if (g_rigworkGuiSystemManager->m_pPendingKeyFocus == m_pName &&
        !g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease)
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = nullptr;
    if (MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr())
      if (pInput->getKeyFocusWidget() == m_pName) {
        g_rigworkGuiSystemManager->m_pPendingKeyFocus = m_pName;
        g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = true;
      }
  }
}

void FileDialog::setStatus(const std::string& sText, bool bError) {
  // Keeps the text as given, tags included, even when the window is gone; only the caption is
  // localised.
  m_sStatus = sText;
  if (m_pStatusText == nullptr) return;
  m_pStatusText->setCaption(localised(sText));
  m_pStatusText->setTextColour(bError ? kErrorColour : kTextColour);
}

MyGUI::Widget* FileDialog::getRowWidget(size_t uRow) const {
  // Also null for every row once the window is destroyed, as _unlinkWidget empties the list.
  return uRow < m_vecRows.size() ? m_vecRows[uRow] : nullptr;
}
MyGUI::Widget* FileDialog::getAcceptButton() const { return m_pAccept; }
MyGUI::Widget* FileDialog::getCancelButton() const { return m_pCancel; }
MyGUI::Widget* FileDialog::getFilterButton() const { return m_pFilter; }
