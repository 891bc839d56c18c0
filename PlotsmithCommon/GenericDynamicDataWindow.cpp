/*
 * Shows one JSON data file in an editor window and carries it through opening, editing, saving,
 * undoing and closing. The file lives in a shared DynamicDataResource, which several windows may
 * hold at once; the window listens to it and shows its document again on each notice. A file
 * enters through openPath, which hands it to setResource and then lets applyReadRule decide
 * whether it may be written. Edits mark the display dirty and update redraws it once a frame.
 * Actions that would lose edits go through askBeforeDropping, whose answer may arrive after the
 * window is gone.
 */
#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Log.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gui/GuiHelpersCommon.h"

#include <MyGUI.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The least height of the status line in pixels, and also the height of one row when
// layoutChildren keeps three rows free for the view.
constexpr int kStatusHeight = 20;

// Answers false while there is no input manager, so key handling then behaves as if no modifier
// were held.
bool keyDown(int iVirtualKey) {
  return g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(iVirtualKey);
}

// The part of a path after its last separator.
std::string fileNameOf(std::string sPath) {
  // Backslashes are turned first so that one search finds the last separator of either style:
  // "a/b\c.json" gives "c.json". A path that ends in a separator gives an empty name.
  std::replace(sPath.begin(), sPath.end(), '\\', '/');
  const size_t uSlash = sPath.rfind('/');
  return uSlash == std::string::npos ? sPath : sPath.substr(uSlash + 1);
}

// Text shown as it is: the toolkit reads "#" as the start of a colour.
std::string plainCaption(const std::string& sText) {
  // "a#b" becomes "a##b", which the toolkit draws as "a#b". Apply it once, at the moment of
  // display: a text passed through twice would show two signs.
  std::string sOut;
  sOut.reserve(sText.size());
  for (const char c : sText) {
    sOut += c;
    if (c == '#') sOut += '#';
  }
  return sOut;
}

// Why a data file does not parse as JSON, from the parser's own report; empty when it parses.
std::string jsonProblemOf(const std::string& sDataPath) {
  // Reads the file from disk again, apart from the data manager, because a failed load gives its
  // callers no resource to ask for a reason.
  std::ifstream file(std::filesystem::u8path(DirectoryManager::resolvePath(sDataPath)), std::ios::binary);
  if (!file) return "the file cannot be read";
  std::ostringstream text;
  text << file.rdbuf();
  const std::string sText = text.str();
  Json::CharReaderBuilder builder;
  // Comments are still accepted, they are just not kept in the parsed value, which is thrown away
  // here.
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  Json::Value root;
  std::string sErrors;
  if (!pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors)) {
    // The parser's report ("* Line 3, Column 7\n  Syntax error: ...\n") on one line: where, then why.
    std::string sReport;
    for (size_t i = 0; i < sErrors.size(); ++i) {
      if (sErrors.compare(i, 2, "* ") == 0 && (i == 0 || sErrors[i - 1] == '\n')) {
        if (!sReport.empty()) sReport += ' ';
        // Skips the star; the loop's own step then skips the space behind it.
        ++i;
      } else if (sErrors.compare(i, 3, "\n  ") == 0) {
        sReport += ": ";
        i += 2;
      } else if (sErrors[i] == '\n') {
        continue;
      } else {
        sReport += sErrors[i];
      }
    }
    return "not valid JSON: " + sReport;
  }
  // Valid JSON is not enough: a file holding just an array or a number parses, but is reported
  // here as well.
  if (!root.isObject()) return "its top level is not a JSON object";
  return {};
}

// Stream formatting gives 0.5 as "0.5", where std::to_string would give "0.500000". It keeps six
// significant digits, so 1234567 reads "1.23457e+06"; use it for messages and not for values to be
// stored.
std::string numberText(double d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

// Walks the document depth first and adds one line for each number outside the "min" and "max" its
// template gives. A value of 12 with min 0 and max 10 adds "'<path>' is 12, outside 0 to 10".
// Lines are appended, so the caller's earlier entries stay.
void collectRangeProblems(const DynamicDataManager& manager, const DynamicData::Document& document,
                          const DynamicData::Container& container, std::vector<std::string>& vecOut) {
  const DynamicDataTemplateRecord* pRecord = document.m_pTemplate;
  for (size_t i = 0; i < container.size(); ++i) {
    // The index i addresses the same child in at, childTemplateHash and childPathHash, so the
    // three calls must use the same i on the same container.
    const DynamicData::Value& child = container.at(i);
    if (const DynamicData::Container* pInner = child.getContainer()) {
      collectRangeProblems(manager, document, *pInner, vecOut);
      continue;
    }
    // Values that are not numbers, and documents without a template, have no range to break and
    // are passed over.
    if (!child.isNumber() || pRecord == nullptr) continue;
    const DynamicTemplate::Meta* pMeta = pRecord->findMeta(container.childTemplateHash(i));
    if (pMeta == nullptr) continue;
    const DynamicData::Value& min = pMeta->find(DynamicData::nameHash("min"));
    const DynamicData::Value& max = pMeta->find(DynamicData::nameHash("max"));
    const double dValue = child.asDouble(0.0);
    // The limits themselves are allowed, and a limit that is missing or not a number does not
    // bind: with just a min of 0, the value 500 passes and -1 is reported as outside "0 to -".
    const bool bBelow = min.isNumber() && dValue < min.asDouble(0.0);
    const bool bAbove = max.isNumber() && dValue > max.asDouble(0.0);
    if (!bBelow && !bAbove) continue;
    vecOut.push_back("'" + manager.getPathText(document.m_root, container.childPathHash(i)) + "' is " +
                     numberText(dValue) + ", outside " +
                     (min.isNumber() ? numberText(min.asDouble(0.0)) : std::string("-")) + " to " +
                     (max.isNumber() ? numberText(max.asDouble(0.0)) : std::string("-")));
  }
}

// The log line of a chosen path that lies outside every data folder.
void logRejectedPath(const char* szFile, int iLine, const char* szMessage, const std::string& sPath) {
  ::UTILS::logError(szFile, iLine, ::UTILS::concat(szMessage, sPath, "'since its parent path is not valid "));
}

// The document is not what its file holds: it differs from the state last read or saved, or, for a
// new file never saved, it was edited.
bool differsFromFile(const DynamicDataResource& resource) {
  // Compares by content hash and not by history, so an edit that is undone or typed back by hand
  // counts as no difference.
  const DynamicData::Document* pDocument = resource.getDocument();
  const DynamicData::Document* pSaved = resource.getBaseline();
  if (pDocument == nullptr) return false;
  // Without a saved state there is nothing to compare with, so any history counts as an edit. The
  // pending test catches an edit that has not become a history entry yet.
  if (pSaved == nullptr) return resource.getUndoDepth() > 0 || resource.isUndoPending();
  return pDocument->m_root.hash(0) != pSaved->m_root.hash(0);
}

// The list is a function static, so the returned reference stays valid after the call.
const std::vector<std::pair<std::string, std::string>>& openFilter() {
  static const std::vector<std::pair<std::string, std::string>> s_filter = {
      {"json (.json, .rend)", "*.json;*.rend"}};
  return s_filter;
}

} // namespace

// ---------------------------------------------------------------------------------------------

GenericDynamicDataWindow::GenericDynamicDataWindow() = default;

GenericDynamicDataWindow::~GenericDynamicDataWindow() {
  // Does nothing if shutdownOverride has already cancelled the dialog, since that call leaves
  // m_pOwnDialog null.
  cancelOwnDialog();
  // The editor's undo keys no longer reach a window that is gone.
  if (plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance)
    if (pEditor->m_pFocusedHistoryView == this) pEditor->m_pFocusedHistoryView = nullptr;
}

uint64_t GenericDynamicDataWindow::rootKey() { return DynamicData::rootHash(); }

void GenericDynamicDataWindow::registerFactory() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // open calls this each time, so the test keeps the factory from being registered twice with the
  // toolkit.
  if (!factories.isFactoryExist(sWidgets, getClassTypeName()))
    factories.registerFactory<GenericDynamicDataWindow>(sWidgets);
}

// Creates the window as a root widget of the "Overlapped" layer; closeAll and the searches for
// unsaved edits find windows by walking the root widgets. A file that cannot be opened still
// returns a window, with the reason in its status line.
GenericDynamicDataWindow* GenericDynamicDataWindow::open(const MyGUI::IntCoord& coord,
                                                         const std::string& sPath) {
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (pGui == nullptr) return nullptr;
  registerFactory();
  EditorWindow::registerFactory();
  GenericDynamicDataWindow* pWindow =
      pGui->createWidgetT(getClassTypeName(), "EditorWindow", coord, MyGUI::Align::Left | MyGUI::Align::Top,
                          "Overlapped")
          ->castType<GenericDynamicDataWindow>(false);
  if (pWindow == nullptr) return nullptr;
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pWindow);
  if (!sPath.empty()) pWindow->openPath(sPath);
  return pWindow;
}

GenericDynamicDataWindow* GenericDynamicDataWindow::openFile(const std::string& sFullPath) {
  const std::string sDataPath = DirectoryManager::replacePathWithKey(sFullPath, true);
  // A path that lies in a data folder comes back starting with a key such as "$GAME_DATA";
  // anything else is refused before a window is made.
  if (sDataPath.empty() || sDataPath.front() != '$') {
    logRejectedPath(__FILE__, __LINE__, "Failed to open file '", sFullPath);
    return nullptr;
  }
  return open(MyGUI::IntCoord(100, 100, 420, 560), sDataPath);
}

// Opens a file with one top-level member selected. The path, the file and the member are checked
// before the window is created, so a failure leaves a log line and no empty window.
GenericDynamicDataWindow* GenericDynamicDataWindow::openMember(const MyGUI::IntCoord& coord,
                                                               const std::string& sPath,
                                                               const std::string& sMember) {
  if (g_rigworkDynamicDataManager == nullptr) return nullptr;
  if (sPath.empty() || sPath.front() != '$' || !DirectoryManager::validatePath(sPath, std::string())) {
    RW_LOG_ERROR("Could not open '", sPath, "' at '", sMember, "': the path is not inside the data folders");
    return nullptr;
  }
  // Held while the window opens, so that the window shows this very reading of the file.
  const std::shared_ptr<DynamicDataResource> pResource =
      g_rigworkDynamicDataManager->loadResource(sPath, nullptr);
  const DynamicData::Document* pDocument = pResource ? pResource->getDocument() : nullptr;
  const DynamicData::Object* pRoot = pDocument != nullptr ? pDocument->m_root.getObject() : nullptr;
  if (pRoot == nullptr) {
    RW_LOG_ERROR("Could not open '", sPath, "' at '", sMember, "': it does not read as a data file");
    return nullptr;
  }
  const size_t uIndex = pRoot->indexOfKey(DynamicData::nameHash(sMember));
  // An index at or past the size means the key was not found.
  if (uIndex >= pRoot->size()) {
    RW_LOG_ERROR("Could not open '", sPath, "' at '", sMember, "': the file holds no member of that name");
    return nullptr;
  }
  GenericDynamicDataWindow* pWindow = open(coord, sPath);
  if (pWindow == nullptr) return nullptr;
  // The path hash was taken from this reading of the file, so it is used just when the window
  // really holds the same resource.
  if (pWindow->m_spResource == pResource && pWindow->m_pView != nullptr)
    pWindow->m_pView->select(pRoot->childPathHash(uIndex), false, true);
  return pWindow;
}

// Closes the windows without asking about unsaved edits; filesWithUnsavedEdits can list those
// beforehand.
void GenericDynamicDataWindow::closeAll() {
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (pGui == nullptr) return;
  // The windows are collected first and destroyed afterwards, because destroying a root widget
  // while the enumerator walks the roots would break the walk.
  std::vector<GenericDynamicDataWindow*> vecWindows;
  MyGUI::EnumeratorWidgetPtr roots = pGui->getEnumerator();
  while (roots.next())
    if (auto* pWindow = roots->castType<GenericDynamicDataWindow>(false)) vecWindows.push_back(pWindow);
  for (GenericDynamicDataWindow* pWindow : vecWindows) {
    pWindow->mCloseRequested = false;
    if (pWindow->m_spResource) pWindow->closeResource();
    // Listeners are told while the widget still exists, as they receive its pointer.
    pWindow->eventCloseRequested(pWindow);
    pGui->destroyWidget(pWindow);
    if (plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance)
      pEditor->markChanged(plotsmith::ChangeFlag::DataWindows);
  }
}

// Builds the status line and the view inside the client area, or in the window itself when its
// skin has no client widget. Both must exist before layoutChildren places them.
void GenericDynamicDataWindow::initialiseOverride() {
  EditorWindow::initialiseOverride();
  setCaption(" - ");
  m_sCaption = " - ";
  getMenuBar();
  MyGUI::Widget* pClient = getClientWidget() != nullptr ? getClientWidget() : this;
  m_pStatus = pClient
                  ->createWidget<MyGUI::TextBox>("TextBox", MyGUI::IntCoord(),
                                                 MyGUI::Align::HStretch | MyGUI::Align::Bottom, "DataStatus")
                  ->castType<MyGUI::TextBox>();
  m_pStatus->setNeedMouseFocus(false);
  m_pStatus->setTextAlign(MyGUI::Align::Left | MyGUI::Align::Top);
  // Stays hidden until setStatus gives it a text.
  m_pStatus->setVisible(false);
  createView();
  eventKeyFocusChanged += MyGUI::newDelegate(this, &GenericDynamicDataWindow::onFocusChanged);
  layoutChildren();
  setMinSize(100, 32);
  updateMenu();
}

void GenericDynamicDataWindow::shutdownOverride() {
  // A dialog still open would call the window after it is gone.
  cancelOwnDialog();
  // A resource shared with another window outlives this one, and its listener captured this
  // window's pointer; left registered, it would be called on a destroyed widget.
  if (m_spResource) m_spResource->removeListener(this);
  // The entities' callbacks hold the window.
  destroyAllEntities();
  removeRenderablePreview();
  destroyLineBatch();
  // The widgets go with the window; setStatus and layoutChildren test m_pStatus for null, so a
  // late call finds nothing to touch.
  m_pView = nullptr;
  m_pStatus = nullptr;
  EditorWindow::shutdownOverride();
}

// Stacks the menu bar, the view and the status line. With a client 400 high, a bar of 24 and a
// status text of 45, the status takes 45 + 4 = 49 at the bottom and the view gets 400 - 24 - 49 =
// 327.
void GenericDynamicDataWindow::layoutChildren() {
  MyGUI::Widget* pClient = getClientWidget() != nullptr ? getClientWidget() : this;
  const int iTop = EditorStyle::getDefault()->menuBarHeight;
  int iStatus = 0;
  // Remembered even when there is no status, so that update can tell whether the width has changed
  // since this layout.
  m_iStatusWidth = pClient->getWidth();
  if (m_pStatus != nullptr && !m_sStatus.empty()) {
    // The status is shown whole: broken into lines at the window's width, as tall as they are (the
    // view keeps a few rows).
    m_pStatus->setCoord(MyGUI::IntCoord(4, 0, std::max(8, pClient->getWidth() - 8), kStatusHeight));
    m_pStatus->setCaption(plainCaption(m_sStatus));
    // Needs the width set just before, and must run before the text height is read below.
    GuiHelpersCommon::wrapCaptionToWidth(m_pStatus);
    // The outer max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow: a client 100 high with a bar of 24 leaves 100 - 24 - 60 = 16, raised to 20.
    const int iMost = std::max(kStatusHeight, pClient->getHeight() - iTop - 3 * kStatusHeight);
    iStatus = std::clamp(m_pStatus->getTextSize().height + 4, kStatusHeight, iMost);
    m_pStatus->setCoord(MyGUI::IntCoord(4, pClient->getHeight() - iStatus, m_pStatus->getWidth(), iStatus));
  }
  const int iHeight = std::max(0, pClient->getHeight() - iTop - iStatus);
  placeView(MyGUI::IntCoord(0, iTop, pClient->getWidth(), iHeight));
}

// The layout is redone even for an empty text, because that gives the status line's space back to
// the view.
void GenericDynamicDataWindow::setStatus(const std::string& sText, bool bFault) {
  m_sStatus = sText;
  m_bStatusFault = bFault;
  if (m_pStatus != nullptr) {
    m_pStatus->setCaption(plainCaption(sText));
    const EditorStyle& style = *EditorStyle::getDefault();
    m_pStatus->setTextColour(bFault ? style.deprecatedNameColour : style.nameColour);
    m_pStatus->setVisible(!sText.empty());
  }
  layoutChildren();
}

// ---------------------------------------------------------------------------------------------
// The file

void GenericDynamicDataWindow::setResource(std::shared_ptr<DynamicDataResource> pResource,
                                           uint64_t uRootKey) {
  // The old file has to be let go first: closeResource removes the listener, and also clears the
  // read-only state and the status, so the new file starts out writable. Whoever loads from disk
  // calls applyReadRule afterwards.
  if (m_spResource) closeResource();
  // A null resource is allowed and leaves the window empty.
  m_spResource = std::move(pResource);
  if (m_spResource) {
    showDocument(uRootKey);
    m_spResource->addListener(
        this, [this](const std::shared_ptr<DynamicDataResource>& pChanged) { onResourceChanged(pChanged); });
  }
  updateMenu();
  updateCaption();
  m_bDisplayDirty = true;
}

void GenericDynamicDataWindow::closeResource() {
  if (!m_spResource) return;
  // The editor's undo keys have no file of this window to undo any more.
  if (plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance)
    if (pEditor->m_pFocusedHistoryView == this) pEditor->m_pFocusedHistoryView = nullptr;
  // The listener is removed while the pointer is still held; after the reset there would be no way
  // to reach the resource.
  m_spResource->removeListener(this);
  m_spResource.reset();
  m_bReadOnly = false;
  setStatus({}, false);
  // With the resource already gone, this puts the view into its empty state.
  showDocument(rootKey());
  updateMenu();
  updateCaption();
  refreshDisplay();
}

void GenericDynamicDataWindow::onResourceChanged(const std::shared_ptr<DynamicDataResource>& pResource) {
  // A notice about a resource the window no longer holds is ignored.
  if (pResource != m_spResource) return;
  showDocument(rootKey());
  refreshDisplay();
}

// Loads the file and shows it. A failed load leaves the file shown before in place. Unsaved edits
// are not asked about here; openChosenFile does that before calling.
void GenericDynamicDataWindow::openPath(const std::string& sDataPath) {
  if (g_rigworkDynamicDataManager == nullptr) return;
  std::shared_ptr<DynamicDataResource> pResource =
      g_rigworkDynamicDataManager->loadResource(sDataPath, nullptr);
  if (!pResource) {
    // Nothing to show: the window stays as it was, and says why.
    const std::string sProblem = DirectoryManager::validatePath(sDataPath, std::string())
                                     ? jsonProblemOf(sDataPath)
                                     : std::string("the path is not inside the data folders");
    const std::string sLine = "Could not open '" + sDataPath + "': " +
                              (sProblem.empty() ? std::string("it does not read as a data file") : sProblem);
    RW_LOG_ERROR(sLine);
    setStatus(sLine, true);
    return;
  }
  // The order matters: applyReadRule judges the file now held, and its status line would be wiped
  // by closeResource inside setResource if it were set earlier.
  setResource(std::move(pResource), rootKey());
  applyReadRule("opened");
}

// Decides whether the window may write its file. Problems from loading and numbers outside their
// range both make it read-only. It has to run after each reading from disk; szHow is the word for
// that reading in the log line.
void GenericDynamicDataWindow::applyReadRule(const char* szHow) {
  if (!m_spResource) return;
  std::vector<std::string> vecProblems = m_spResource->getLoadProblems();
  for (std::string& sRange : findRangeProblems(*m_spResource))
    vecProblems.push_back(std::move(sRange));
  // Kept to tell a mended file, which gets a status line, from one that was writable all along,
  // whose status is left alone.
  const bool bWasReadOnly = m_bReadOnly;
  // The document holds the template's defaults where the file did not fit: writing it would put
  // them over the user's values, so the window only shows it. A file read whole again (mended on
  // disk) is writable again.
  m_bReadOnly = !vecProblems.empty();
  const std::string& sDataPath = m_spResource->getPath();
  if (!m_bReadOnly) {
    if (bWasReadOnly) setStatus("'" + sDataPath + "' reads whole again: it can be saved", false);
    updateMenu();
    return;
  }
  std::string sLine = "Read-only: '" + sDataPath + "': " + vecProblems.front();
  // The status names the first problem and counts the rest: three problems end in "(and 2 more)".
  // The log gets one line for each.
  if (vecProblems.size() > 1) sLine += " (and " + std::to_string(vecProblems.size() - 1) + " more)";
  for (const std::string& sProblem : vecProblems)
    RW_LOG_ERROR("Data file '", sDataPath, "' ", szHow, " read-only: ", sProblem);
  setStatus(sLine, true);
  updateMenu();
}

// To be given the result of a DialogUtil call, so that the dialog then open is remembered as this
// window's own.
void GenericDynamicDataWindow::ownDialog(bool bShown) {
  if (bShown) m_pOwnDialog = DialogUtil::getOpenDialog();
}

void GenericDynamicDataWindow::cancelOwnDialog() {
  // The comparison keeps the window from cancelling a dialog that someone else has opened since.
  if (m_pOwnDialog != nullptr && DialogUtil::getOpenDialog() == m_pOwnDialog) DialogUtil::cancelOpenDialog();
  m_pOwnDialog = nullptr;
}

void GenericDynamicDataWindow::openWithDialog() {
  ownDialog(DialogUtil::openFileDialog("Open json", openFilter(), [this](const std::string& sPath) {
    // The dialog has answered, so it is forgotten before any further step may open another one.
    m_pOwnDialog = nullptr;
    openChosenFile(sPath);
  }));
}

void GenericDynamicDataWindow::openChosenFile(const std::string& sFullPath) {
  const std::string sDataPath = DirectoryManager::replacePathWithKey(sFullPath, true);
  if (sDataPath.empty() || sDataPath.front() != '$') {
    logRejectedPath(__FILE__, __LINE__, "Failed to open file '", sFullPath);
    return;
  }
  // The data path is captured by value, because the user's answer may come long after this
  // function has returned.
  askBeforeDropping([this, sDataPath] { openPath(sDataPath); });
}

// Writes the file under its path. A new file has none: it asks for a path, gives it to the
// resource and calls itself again, and that second pass finds the path and writes.
void GenericDynamicDataWindow::save() {
  if (!m_spResource || g_rigworkDynamicDataManager == nullptr) return;
  if (m_bReadOnly) {
    setStatus("Not saved: '" + m_spResource->getPath() + "' is open read-only", true);
    return;
  }
  if (m_spResource->getPath().empty()) {
    ownDialog(DialogUtil::saveFileDialog("Save json", [this](const std::string& sPath) {
      m_pOwnDialog = nullptr;
      const std::string sDataPath = DirectoryManager::replacePathWithKey(sPath, true);
      // The resource is tested again, as the file may have been closed while the dialog was open.
      if (!m_spResource || sDataPath.empty() || sDataPath.front() != '$') {
        logRejectedPath(__FILE__, __LINE__, "Failed to save file '", sPath);
        return;
      }
      g_rigworkDynamicDataManager->setResourcePath(m_spResource, sDataPath);
      updateCaption();
      updateMenu();
      save();
    }));
    return;
  }
  const std::string sPath = m_spResource->getPath();
  if (!g_rigworkDynamicDataManager->saveResource(m_spResource)) {
    setStatus("Could not save '" + sPath + "': the file on disk is unchanged", true);
    return;
  }
  // Known to the data library once it exists on disk.
  if (DataLibrary::pInstance != nullptr)
    DataLibrary::pInstance->addFile(DirectoryManager::resolvePath(sPath));
  // Comes after the write, since the effect library reads the set from disk.
  rereadEffectSet(sPath);
  setStatus("Saved '" + sPath + "'", false);
}

void GenericDynamicDataWindow::rereadEffectSet(const std::string& sPath) {
  // A saved effect set the effect library read at start is read again, so the effects placed in the
  // scene (a node's effect remakes itself from a changed definition) play what was saved, and the
  // nodes' effect lists offer the set's effects as they now are.
  if (g_rigworkEffectManager == nullptr) return;
  // A saved effect set list has the sets it now names read, as a start would read them; a file no
  // set was read from may be one a list named before it existed.
  EffectManager& effects = *g_rigworkEffectManager;
  // Taken before anything is read again, so the comparison at the end sees changes from both the
  // list and the set file.
  const uint32_t uListsRevision = effects.getEffectListsRevision();
  // Three cases: a known set list is read again; a set file already read adds no sets here, as it
  // is reloaded below; any other file may be one a list names that did not exist before, so the
  // lists' new entries are tried.
  const size_t uSets = effects.isLoadedSetList(sPath)  ? effects.reloadEffectSetList(sPath)
                       : effects.hasReadSetFile(sPath) ? 0
                                                       : effects.readNewListEntries();
  if (uSets != 0) RW_LOG(UTILS::LogFlag::Default, "Effect sets read after saving '", sPath, "': ", uSets);
  std::vector<std::string> vecRemoved;
  const std::vector<std::string> vecChanged = g_rigworkEffectManager->reloadEffectSetFile(sPath, &vecRemoved);
  if (!vecChanged.empty() || !vecRemoved.empty())
    RW_LOG(UTILS::LogFlag::Default, "Effect set '", sPath, "' read again: ", vecChanged.size(),
           " effect(s) changed, ", vecRemoved.size(), " removed");
  // The properties panel offers the sets and effects as they now are.
  if (effects.getEffectListsRevision() != uListsRevision && plotsmith::Plotsmith::pInstance != nullptr)
    plotsmith::Plotsmith::pInstance->markChanged(0);
}

void GenericDynamicDataWindow::saveAs() {
  if (!m_spResource) return;
  ownDialog(DialogUtil::saveFileDialog("Save As json", [this](const std::string& sPath) {
    m_pOwnDialog = nullptr;
    saveAsPath(sPath);
  }));
}

// Writes a copy under the new path and moves the window over to it. The resource held before keeps
// its own path, so other windows showing it are not affected.
void GenericDynamicDataWindow::saveAsPath(const std::string& sFullPath) {
  if (!m_spResource || g_rigworkDynamicDataManager == nullptr) return;
  const std::string sDataPath = DirectoryManager::replacePathWithKey(sFullPath, true);
  if (sDataPath.empty() || sDataPath.front() != '$') {
    logRejectedPath(__FILE__, __LINE__, "Failed to save as file '", sFullPath);
    return;
  }
  if (m_bReadOnly) {
    setStatus("Not saved: '" + m_spResource->getPath() + "' is open read-only", true);
    return;
  }
  // Must come before the window lets go of the original below, which no longer passes through
  // closeResource.
  m_spResource->removeListener(this);
  std::shared_ptr<DynamicDataResource> pCopy = g_rigworkDynamicDataManager->copyResource(m_spResource);
  g_rigworkDynamicDataManager->setResourcePath(pCopy, sDataPath);
  const bool bSaved = g_rigworkDynamicDataManager->saveResource(pCopy);
  if (bSaved && DataLibrary::pInstance != nullptr) DataLibrary::pInstance->addFile(sFullPath);
  if (bSaved) rereadEffectSet(sDataPath);
  // Resetting here makes setResource skip closeResource, so the view goes straight from the
  // original to the copy without an empty state between.
  m_spResource.reset();
  setResource(pCopy, rootKey());
  // The copy is shown even when writing failed, with the failure as status. Set last, so that
  // nothing before it replaces the text.
  setStatus(bSaved ? "Saved '" + sDataPath + "'" : "Could not save '" + sDataPath + "'", !bSaved);
}

// Brings both the saved state and the shown document to what the disk holds. If the file cannot be
// read, the document is left as it is.
void GenericDynamicDataWindow::restoreFromDisk() {
  if (!m_spResource || g_rigworkDynamicDataManager == nullptr) return;
  // The file as it is on disk becomes the saved state, then the document goes back to it (a step
  // that undo takes back).
  if (!g_rigworkDynamicDataManager->reloadBaseline(m_spResource)) {
    reportUnreadable();
    return;
  }
  // An edit still pending becomes a history entry first; otherwise undoing the restore could not
  // bring it back.
  if (m_spResource->isUndoPending()) m_spResource->pushUndoState(false);
  m_spResource->revert();
  // What is read again follows the rule of the first read: a file that does not fit is shown only.
  applyReadRule("restored");
}

// Renews the saved state alone and does not revert the document, so edits stay and are from then
// on compared with the file as it now is on disk.
void GenericDynamicDataWindow::refreshDiskData() {
  if (!m_spResource || g_rigworkDynamicDataManager == nullptr) return;
  if (g_rigworkDynamicDataManager->reloadBaseline(m_spResource))
    applyReadRule("read again");
  else
    reportUnreadable();
}

// Needs a held resource; both callers have tested for one.
void GenericDynamicDataWindow::reportUnreadable() {
  const std::string& sPath = m_spResource->getPath();
  const std::string sProblem = jsonProblemOf(sPath);
  const std::string sLine = "Could not read '" + sPath + "' again: " +
                            (sProblem.empty() ? std::string("it does not read as a data file") : sProblem) +
                            "; the window keeps what it shows";
  RW_LOG_ERROR(sLine);
  setStatus(sLine, true);
}

// Closes without a question; update asks first. The resource goes before the widget, so that the
// view and the editor's undo target are released while the window is still whole.
void GenericDynamicDataWindow::close() {
  mCloseRequested = false;
  if (m_spResource) closeResource();
  eventCloseRequested(this);
  // The editor is told after the widget went, so nothing of the window is touched again.
  plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance;
  if (MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr()) pGui->destroyWidget(this);
  if (pEditor != nullptr) pEditor->markChanged(plotsmith::ChangeFlag::DataWindows);
}

void GenericDynamicDataWindow::updateCaption() {
  if (!m_spResource) {
    m_sCaption = " - ";
  } else {
    const DynamicData::Document* pDocument = m_spResource->getDocument();
    const DynamicDataTemplateRecord* pRecord = pDocument != nullptr ? pDocument->m_pTemplate : nullptr;
    // Gives for example "fire.json - <no template>". A new file has no path yet, so its caption
    // starts with " - ".
    m_sCaption = fileNameOf(m_spResource->getPath()) + " - " + (pRecord ? pRecord->name() : "<no template>");
  }
  setCaption(plainCaption(m_sCaption));
}

// Builds the whole menu anew from the present state. Call it after a change of file, path or
// read-only state, because items keep the enabled state they were built with.
void GenericDynamicDataWindow::updateMenu() {
  const bool bHeld = m_spResource != nullptr;
  // A new file is held but has no path: it can be saved, which asks for one, while Save As and the
  // disk actions stay disabled.
  const bool bPath = bHeld && !m_spResource->getPath().empty();
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  EditorMenu::Item& create = root.addChild(EditorMenu::Item("New"));
  if (g_rigworkDynamicDataManager != nullptr) {
    for (const auto& pRecord : g_rigworkDynamicDataManager->getTemplates()) {
      const DynamicTemplate::Meta* pMeta = pRecord->findMeta(DynamicData::nameHash("template"));
      // Templates whose "template" meta sets layoutOnly are not offered for new files.
      if (pMeta != nullptr && pMeta->find(DynamicData::nameHash("layoutOnly")).asBool(false)) continue;
      // The menu callbacks keep this plain pointer, so the record must stay alive as long as the
      // menu does.
      const DynamicDataTemplateRecord* pTemplate = pRecord.get();
      create.addChild(EditorMenu::Item(pRecord->name(), [this, pTemplate] {
        askBeforeDropping([this, pTemplate] {
          if (g_rigworkDynamicDataManager != nullptr)
            setResource(g_rigworkDynamicDataManager->createResource(pTemplate), rootKey());
        });
      }));
    }
  }
  EditorMenu::Item& file = root.addChild(EditorMenu::Item("File"));
  file.addChild(EditorMenu::Item("Open", [this] { openWithDialog(); }));
  file.addChild(EditorMenu::Item(
      "Save", [this] { save(); }, bHeld && !m_bReadOnly));
  file.addChild(EditorMenu::Item(
      "Save As", [this] { saveAs(); }, bPath && !m_bReadOnly));
  file.addChild(EditorMenu::Item(
      "Close", [this] { askBeforeDropping([this] { closeResource(); }); }, bHeld));
  file.addSeparator();
  // This callback and the next use m_spResource without a test and rely on bPath having disabled
  // them when no file is held.
  file.addChild(EditorMenu::Item(
      "Open Location...", [this] { DialogUtil::showInExplorer(m_spResource->getPath()); }, bPath));
  file.addChild(EditorMenu::Item(
      "Open File On Disk...",
      [this] {
        std::string sFile = DirectoryManager::resolvePath(m_spResource->getPath());
        std::replace(sFile.begin(), sFile.end(), '\\', '/');
        DialogUtil::openWithShell(sFile);
      },
      bPath));
  EditorMenu::Item& edit = root.addChild(EditorMenu::Item("Edit"));
  edit.addChild(EditorMenu::Item(
      "Restore From Disk", [this] { restoreFromDisk(); }, bPath));
  edit.addChild(EditorMenu::Item(
      "Refresh Disk Data", [this] { refreshDiskData(); }, bPath));
  edit.addSeparator();
  if (m_spPreviewEffect) {
    const bool bPlaying = !m_spPreviewEffect->isDestroyed() && m_spPreviewEffect->isPlaying();
    if (bPlaying)
      root.addIconItem("Stop", "$GAME_DATA/Gui/Editor/ed_icon_pause.png", [this] { toggleEffect(); });
    else
      root.addIconItem("Play", "$GAME_DATA/Gui/Editor/ed_icon_play.png", [this] { toggleEffect(); });
    root.addCheckItem(
        "Auto-Play", [this](bool bOn) { m_bAutoPlay = bOn; }, m_bAutoPlay);
  }
  getMenuBar()->setItems(root);
}

// ---------------------------------------------------------------------------------------------
// Frames and keys

void GenericDynamicDataWindow::onValueChanged() {
  if (!m_spResource) return;
  if (m_bReadOnly) {
    // The rows edit the document in place; a read-only file gets its read state back at once.
    m_spResource->restoreUndoState();
    return;
  }
  // Tells the resource that its document was edited in place; the redraw waits for the next
  // update, so several edits in one frame cost one refresh.
  m_spResource->markChanged();
  m_bDisplayDirty = true;
  // Until the tile records its next undo state, the editor's Ctrl+Z undoes this file.
  if (plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance) pEditor->m_pFocusedHistoryView = this;
}

void GenericDynamicDataWindow::onSelectionChanged() {
  m_bDisplayDirty = true;
  m_bSelectionChanged = true;
}

void GenericDynamicDataWindow::update() {
  if (m_spPreviewEffect) {
    // Play and Stop follow the effect.
    updateMenu();
    // The subtraction is done in 32 unsigned bits so that it survives the clock wrapping: a
    // restart at 4294967290 seen at 10 gives 16 ms. As a signed number, a restart time still ahead
    // gives a negative span and does not start the effect.
    const int32_t iSince = static_cast<int32_t>(static_cast<uint32_t>(DynamicDataResource::clockMs()) -
                                                static_cast<uint32_t>(m_iRestartTime));
    // Auto-Play waits until the last restart request is older than the undo rest time, so a run of
    // quick edits starts the effect once.
    if (m_bAutoPlay && m_bRestartPending && iSince > DynamicDataResource::kUndoRestMs) {
      m_spPreviewEffect->start(0.0f);
      m_bRestartPending = false;
    }
    // While it plays, the camera view looks through the effect's camera.
    followEffectCamera();
  }
  if (m_bDisplayDirty) refreshDisplay();
  // A resized window breaks its status into lines of its new width.
  if (MyGUI::Widget* pClient = getClientWidget() != nullptr ? getClientWidget() : this;
      !m_sStatus.empty() && pClient->getWidth() != m_iStatusWidth)
    layoutChildren();
  if (mCloseRequested) {
    // Cleared before asking, so the same request does not raise the question again in the next
    // frame. It is also the last step, because close may destroy this window.
    mCloseRequested = false;
    askBeforeDropping([this] { close(); });
  }
}

// True when dropping this window's file would lose edits. A read-only file has none, since
// onValueChanged takes them back.
bool GenericDynamicDataWindow::hasUnsavedEdits() const {
  if (!m_spResource || m_bReadOnly || !differsFromFile(*m_spResource)) return false;
  // Another window that shows the same file keeps the edits.
  if (MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr()) {
    MyGUI::EnumeratorWidgetPtr roots = pGui->getEnumerator();
    while (roots.next())
      if (auto* pOther = roots->castType<GenericDynamicDataWindow>(false))
        if (pOther != this && pOther->m_spResource == m_spResource) return false;
  }
  return true;
}

// Runs fnDrop at once when nothing would be lost, else after the user agrees. fnDrop may capture
// the window: it is called just when the window is still found.
void GenericDynamicDataWindow::askBeforeDropping(std::function<void()> fnDrop) {
  // While one question is open, further requests are ignored and not queued.
  if (m_bAsking) return;
  if (!hasUnsavedEdits()) {
    fnDrop();
    return;
  }
  const std::string sPath = m_spResource->getPath();
  const std::string sText = (sPath.empty() ? std::string("The new file") : "'" + fileNameOf(sPath) + "'") +
                            " has unsaved changes. Drop them?";
  // The answer may come after the window went (closeAll): it is looked up again by its serial.
  const int64_t iId = getId();
  const auto alive = [iId]() -> GenericDynamicDataWindow* {
    EditorWindow* pWindow = EditorWindow::findById(iId);
    return pWindow != nullptr ? pWindow->castType<GenericDynamicDataWindow>(false) : nullptr;
  };
  // Set before the question is shown, so that an answer resets it and is not overwritten.
  m_bAsking = true;
  plotsmith::askYesNo(
      "Unsaved changes", sText,
      [alive, fnDrop] {
        if (GenericDynamicDataWindow* pWindow = alive()) {
          // Cleared before fnDrop, which may destroy the window.
          pWindow->m_bAsking = false;
          // Dropped means dropped: the file read again later shows what it holds, not the edits.
          if (pWindow->hasUnsavedEdits()) pWindow->m_spResource->revert();
          fnDrop();
        }
      },
      [alive] {
        // Refusing leaves the edits alone and lets the next request ask again.
        if (GenericDynamicDataWindow* pWindow = alive()) pWindow->m_bAsking = false;
      });
}

// Reverts the edited files of the open windows without asking. Read-only windows are skipped.
void GenericDynamicDataWindow::dropAllUnsavedEdits() {
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (pGui == nullptr) return;
  MyGUI::EnumeratorWidgetPtr roots = pGui->getEnumerator();
  while (roots.next())
    if (auto* pWindow = roots->castType<GenericDynamicDataWindow>(false))
      if (pWindow->m_spResource && !pWindow->m_bReadOnly && differsFromFile(*pWindow->m_spResource))
        pWindow->m_spResource->revert();
}

std::vector<std::string> GenericDynamicDataWindow::filesWithUnsavedEdits() {
  std::vector<std::string> vecFiles;
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (pGui == nullptr) return vecFiles;
  std::vector<std::shared_ptr<DynamicDataResource>> vecSeen;
  MyGUI::EnumeratorWidgetPtr roots = pGui->getEnumerator();
  while (roots.next()) {
    auto* pWindow = roots->castType<GenericDynamicDataWindow>(false);
    if (pWindow == nullptr || !pWindow->m_spResource || pWindow->m_bReadOnly) continue;
    // A file shown in two windows is listed once. hasUnsavedEdits would not do here: each of the
    // two windows would point to the other and the file would be missed.
    if (std::find(vecSeen.begin(), vecSeen.end(), pWindow->m_spResource) != vecSeen.end()) continue;
    vecSeen.push_back(pWindow->m_spResource);
    if (differsFromFile(*pWindow->m_spResource))
      vecFiles.push_back(pWindow->m_spResource->getPath().empty()
                             ? std::string("a new file")
                             : fileNameOf(pWindow->m_spResource->getPath()));
  }
  return vecFiles;
}

void GenericDynamicDataWindow::onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key) {
  EditorWindow::onKeyPressed(pSender, key);
  // With Ctrl held, just O and S are looked at; Space and F5 act without it.
  if (keyDown(VirtualKey::Control)) {
    if (key == MyGUI::KeyCode::O)
      openWithDialog();
    else if (key == MyGUI::KeyCode::S)
      save();
  } else if (key == MyGUI::KeyCode::Space && m_spPreviewEffect) {
    toggleEffect();
  } else if (key == MyGUI::KeyCode::F5) {
    reloadTemplate();
  }
}

void GenericDynamicDataWindow::reloadTemplate() {
  const DynamicData::Document* pDocument = m_spResource ? m_spResource->getDocument() : nullptr;
  if (pDocument == nullptr || pDocument->m_pTemplate == nullptr || g_rigworkDynamicDataManager == nullptr)
    return;
  // The document refers to its template as const, but the record is reloaded in place. Its address
  // must not change, because open documents point to it and are matched by that pointer below.
  auto* pTemplate = const_cast<DynamicDataTemplateRecord*>(pDocument->m_pTemplate);
  g_rigworkDynamicDataManager->loadTemplate(*pTemplate);
  RW_LOG(0, "Reloaded the data template '", pTemplate->path(), "'");
  // Every open file of the template is read again under it, from its current history entry.
  const std::vector<std::shared_ptr<DynamicDataResource>> vecResources =
      g_rigworkDynamicDataManager->getResources();
  // The list holds shared pointers, so a resource stays alive while its listeners react to the
  // re-reading.
  for (const std::shared_ptr<DynamicDataResource>& pResource : vecResources) {
    if (!pResource || pResource->getDocument() == nullptr ||
        pResource->getDocument()->m_pTemplate != pTemplate)
      continue;
    // An edit not yet recorded would be lost by reading the history entry back.
    if (pResource->isUndoPending()) pResource->pushUndoState(false);
    pResource->restoreUndoState();
  }
}

void GenericDynamicDataWindow::onDockKey(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character) {
  // With Alt held the key belongs to the docking of the base window, and neither undo nor the view
  // sees it.
  if (pSender != nullptr && keyDown(VirtualKey::Menu)) {
    EditorWindow::onDockKey(pSender, key, character);
    return;
  }
  // Ctrl+Z undoes and Ctrl+Shift+Z redoes in the resource, so other windows that show the same
  // file follow. Without a file the key goes on to the view.
  if (key == MyGUI::KeyCode::Z && keyDown(VirtualKey::Control) && m_spResource) {
    if (keyDown(VirtualKey::Shift))
      m_spResource->redo();
    else
      m_spResource->undo();
    return;
  }
  forwardKeyToView(pSender, key, character);
}

// Checks a whole document against its template's ranges without changing it. The result is empty
// when there is no manager, no document, or a root that is not a container.
std::vector<std::string> GenericDynamicDataWindow::findRangeProblems(const DynamicDataResource& resource) {
  std::vector<std::string> vecOut;
  const DynamicData::Document* pDocument = resource.getDocument();
  if (g_rigworkDynamicDataManager == nullptr || pDocument == nullptr) return vecOut;
  if (const DynamicData::Container* pRoot = pDocument->m_root.getContainer())
    collectRangeProblems(*g_rigworkDynamicDataManager, *pDocument, *pRoot, vecOut);
  return vecOut;
}
