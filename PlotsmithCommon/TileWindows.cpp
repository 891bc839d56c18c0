// The new-tile window and the share window.
#include "PlotsmithCommon/TileWindows.h"

#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <filesystem>

namespace plotsmith {

namespace {
// MyGUI replaces a "#{...}" tag with the text of the current language.
constexpr const char* kWarningTitle = "#{ERRMSG_TITLE_WARNING}";

// The window's own flag is cleared as well as the backdrop's, because TileShareWindow::update()
// asks the window itself whether it is visible. A window without a parent is simply hidden.
void hideWithBackdrop(EditorWindow* pWindow) {
  pWindow->setVisible(false);
  if (MyGUI::Widget* pParent = pWindow->getParent()) pParent->setVisible(false);
}

// Raising the window in its layer brings it in front of others that were opened before it.
void showWithBackdrop(EditorWindow* pWindow) {
  if (MyGUI::Widget* pParent = pWindow->getParent()) pParent->setVisible(true);
  pWindow->setVisible(true);
  MyGUI::LayerManager::getInstance().upLayerItem(pWindow);
}

// The parent widget owns the button, so callers keep plain pointers that are valid only while the
// parent lives or until they destroy the button themselves.
EditorButton* makeButton(MyGUI::Widget* pParent, const MyGUI::IntCoord& coord, const std::string& sCaption,
                         const std::string& sName) {
  EditorButton* pButton =
      pParent->createWidget<EditorButton>("EditorButton", coord, MyGUI::Align(MyGUI::Align::Enum(10)), sName);
  pButton->setText(sCaption);
  pButton->updateColours();
  return pButton;
}

// Gives null in two cases: no widget has that name, which is logged, or the widget is of another
// type, where castType(false) returns null instead of throwing. Callers therefore test the result
// before each use.
template <typename T> T* childOf(EditorWindow* pWindow, const std::string& sName) {
  MyGUI::Widget* pWidget = pWindow->findWidget(sName);
  if (pWidget == nullptr) RW_LOG_ERROR("The share window has no widget '", sName, "'");
  return pWidget != nullptr ? pWidget->castType<T>(false) : nullptr;
}
} // namespace

// ---- the new-tile window ----

TileCreateWindow::TileCreateWindow(EditorWindow* pWindow, Plotsmith& core)
    : m_pWindow(pWindow), m_pCore(&core) {
  // The buttons stand in one column with a pitch of 50 pixels: the fifth starts at 20 + 50 * 4 =
  // 220 and ends at 260.
  MyGUI::Widget* pClient = m_pWindow->getClientWidget();
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    EditorButton* pButton = makeButton(pClient, MyGUI::IntCoord(20, 20 + 50 * int(i), 160, 40),
                                       kSizes[i].szCaption, std::string("NewTile") + kSizes[i].szCaption);
    if (pButton->mText != nullptr) pButton->mText->setFontName("BV_LabelTiny");
    // The click comes long after the loop has ended, so the handler captures its own copy of the
    // cell count.
    const int32_t iCells = kSizes[i].iCells;
    pButton->onClick = [this, iCells] { choose(iCells); };
    m_buttons.push_back(pButton);
  }
  // The height follows the number of buttons: five give 40 * 5 + 120 = 320 pixels, which leaves
  // room below the last one.
  m_pWindow->setSize(m_pWindow->getWidth(), 40 * int(m_buttons.size()) + 120);
  m_pWindow->mClosable = true;
  m_pWindow->mCollapsible = false;
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &TileCreateWindow::hide);
  m_pWindow->setVisible(false);
}

void TileCreateWindow::hide(EditorWindow* /*pWindow*/) { hideWithBackdrop(m_pWindow); }

void TileCreateWindow::open() { showWithBackdrop(m_pWindow); }

// Tiles made here are square: "Large" requests 4 by 4 cells. The window is hidden as soon as the
// request returns, and no result of the request is looked at.
void TileCreateWindow::choose(int32_t iCells) {
  m_pCore->requestNewDocument({iCells, iCells, 0});
  hideWithBackdrop(m_pWindow);
}

// ---- the share window ----

bool TileShareWindow::isFileName(const std::string& sName) {
  // The limit counts bytes, not characters, so a name in a non-Latin script reaches it sooner. "."
  // and ".." name directories.
  if (sName.empty() || sName == "." || sName == ".." || sName.size() > 200) return false;
  // Windows strips trailing spaces and dots from file names, so "Hill." would end up as a
  // different name there.
  if (sName.front() == ' ' || sName.back() == ' ' || sName.back() == '.') return false;
  // The cast to unsigned matters where char is signed: the bytes of a UTF-8 letter would be
  // negative and be taken for control characters. "Hill 2" passes, "a/b" does not.
  return std::none_of(sName.begin(), sName.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
           std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
  });
}

// The child widgets are optional: a missing one leaves its pointer null and the rest of the window
// still works. The window starts hidden until open() shows it.
TileShareWindow::TileShareWindow(EditorWindow* pWindow, Plotsmith& core)
    : m_pWindow(pWindow), m_pCore(&core) {
  m_pWindow->setVisible(false);
  m_pUploadButton = childOf<EditorButton>(m_pWindow, "ShareToSteam");
  if (m_pUploadButton != nullptr) {
    m_pUploadButton->setText("Upload to Workshop");
    m_pUploadButton->onClick = [this] { onUpload(); };
  }
  m_pCustomGameButton = childOf<EditorButton>(m_pWindow, "SendToCustomGameMod");
  if (m_pCustomGameButton != nullptr) {
    m_pCustomGameButton->setText("Add to Custom Game");
    m_pCustomGameButton->setVisible(false);
  }
  m_pListView = childOf<MyGUI::ScrollView>(m_pWindow, "ShareList");
  // The rows start at the top of the list, however few they are.
  if (m_pListView != nullptr) m_pListView->setCanvasAlign(MyGUI::Align::Left | MyGUI::Align::Top);
  m_pImage = childOf<MyGUI::ImageBox>(m_pWindow, "ShareImage");
  m_pUserField = childOf<MyGUI::TextBox>(m_pWindow, "UserField");
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &TileShareWindow::hideBackdrop);
}

void TileShareWindow::hideBackdrop(EditorWindow* /*pWindow*/) { hideWithBackdrop(m_pWindow); }

// The order matters: the paths must be there before the rows are built, and the window must be
// visible because update() returns at once for a hidden one. The folder is read only here, so
// update() works on the paths gathered at opening.
void TileShareWindow::open() {
  m_tilePaths = userTilePaths(m_pCore->m_sUserTileFolder);
  showWithBackdrop(m_pWindow);
  update();
}

// A path gets a row only if an installed tile content has the same tile file. The row buttons are
// kept between calls and refilled, and the number of them is fitted to the number of rows.
void TileShareWindow::update() {
  if (!m_pWindow->getVisible()) return;
  // There is nothing to upload until a row has been chosen.
  if (m_pUploadButton != nullptr) m_pUploadButton->setVisible(static_cast<bool>(m_selected));
  if (m_pListView == nullptr) return;
  // The rows of the tile contents among the paths, in their order.
  std::vector<std::pair<std::string, std::shared_ptr<UgcBase>>> vecRows;
  for (const std::string& sPath : m_tilePaths) {
    // Both kinds of slash may occur, so they are made alike before the last part is cut off as the
    // label: "a\b/hill.tile" gives "hill.tile". A path without a slash is its own label.
    std::string sSlashed = sPath;
    std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
    const size_t uSlash = sSlashed.find_last_of('/');
    const std::string sLabel = uSlash == std::string::npos ? sSlashed : sSlashed.substr(uSlash + 1);
    std::shared_ptr<UgcBase> pContent;
    // Both paths are resolved before the comparison, since one may begin with a path key and the
    // other be a full path. Without a manager no content is found and the list stays empty.
    if (g_rigworkUgcManager != nullptr)
      for (const std::shared_ptr<UgcBase>& pTile :
           g_rigworkUgcManager->getContentsOfKind(UgcContentType::Tile)) {
        const auto* pKind = dynamic_cast<const UgcTile*>(pTile.get());
        if (pKind != nullptr &&
            DirectoryManager::resolvePath(pKind->getTilePath()) == DirectoryManager::resolvePath(sPath))
          pContent = pTile;
      }
    if (pContent) vecRows.emplace_back(sLabel, pContent);
  }
  MyGUI::Widget* pClient = m_pListView;
  const int iRow = EditorStyle::getDefault()->rowHeight + 4;
  // Surplus buttons go from the back, so that button u keeps its place and its name "ShareRow" +
  // u. Going from five rows to three destroys buttons 4 and 3.
  while (m_vecRows.size() > vecRows.size()) {
    MyGUI::Gui::getInstance().destroyWidget(m_vecRows.back());
    m_vecRows.pop_back();
  }
  m_vecRowContents.clear();
  for (size_t u = 0; u < vecRows.size(); ++u) {
    // After the trimming above there are never more buttons than rows, so a missing one is always
    // the next to append. The button is 4 pixels lower than the row pitch, which leaves a gap
    // between rows.
    if (u == m_vecRows.size())
      m_vecRows.push_back(makeButton(pClient,
                                     MyGUI::IntCoord(0, int(u) * iRow, m_pListView->getWidth() - 8, iRow - 4),
                                     vecRows[u].first, "ShareRow" + std::to_string(u)));
    EditorButton* pRow = m_vecRows[u];
    pRow->setText(vecRows[u].first);
    // The highlight compares pointers, so a row is marked only if it holds the very object that
    // was chosen.
    pRow->mSelected = vecRows[u].second == m_selected;
    pRow->updateColours();
    // The handler holds a shared pointer of its own, which keeps the content alive for as long as
    // the row can be clicked.
    const std::shared_ptr<UgcBase> pContent = vecRows[u].second;
    pRow->onClick = [this, pContent] { selectContent(pContent); };
    m_vecRowContents.push_back(pContent);
  }
  // The canvas is as high as all rows together, which sets how far the list scrolls: with a row
  // height of 20, ten rows need 10 * 24 = 240 pixels.
  m_pListView->setCanvasSize(m_pListView->getWidth() - 8, int(vecRows.size()) * iRow);
}

void TileShareWindow::selectContent(const std::shared_ptr<UgcBase>& pContent) {
  m_selected = pContent;
  if (m_pImage != nullptr && pContent) {
    // The image lets go of its texture before that texture is destroyed below. A content without
    // an icon is left with an empty picture, not with that of the previous choice.
    m_pImage->setImageTexture("");
    const std::string sIcon = pContent->getIconPath();
    if (!sIcon.empty()) {
      // MyGUI keeps textures by name, so without this a picture rewritten under the same path
      // would still show its old contents.
      MyGUI::RenderManager::getInstance().destroyTexture(
          MyGUI::RenderManager::getInstance().getTexture(sIcon));
      m_pImage->setImageTexture(sIcon);
    }
  }
  m_pCore->m_bChanged = true;
  update();
}

// Checks the chosen tile and either starts the upload or says what stands in its way. In every
// case the window is hidden at the end, even when nothing is chosen or the tile's file is gone.
void TileShareWindow::onUpload() {
  const std::shared_ptr<UgcBase> pContent = m_selected;
  const auto* pTile = dynamic_cast<const UgcTile*>(pContent.get());
  if (pTile != nullptr && DirectoryManager::pathExists(pTile->getTilePath())) {
    // The title of the item names a file on the systems that take the item up.
    std::string sName = pContent->getDescriptionString("name");
    // A content without a name goes by its file: "hills/ridge.tile" is checked as "ridge".
    if (sName.empty()) sName = std::filesystem::path(pTile->getTilePath()).stem().string();
    // The completed ids are stored in the content before the search below, where a file id of 0
    // means that the dependency has not been uploaded.
    std::vector<UgcIdPair> vecDependencies = pContent->getDependencies();
    if (g_rigworkUgcManager != nullptr && g_rigworkUgcManager->completeIdPairs(vecDependencies))
      pContent->setDependencies(vecDependencies);
    // Only the first such dependency is reported. If there are more, the next one comes up at the
    // next attempt.
    const auto missing = std::find_if(vecDependencies.begin(), vecDependencies.end(),
                                      [](const UgcIdPair& pair) { return pair.m_uFileId == 0; });
    if (!isFileName(sName)) {
      RW_LOG_ERROR("The tile '", sName, "' is not shared: its name cannot be a file name");
      showEditorMessage(kWarningTitle, "The tile's name '" + sName +
                                           "' cannot be a file name.\nRename the tile before sharing it.");
    } else if (missing == vecDependencies.end()) {
      startUpload(pContent);
    } else {
      const std::shared_ptr<UgcBase> pDependency =
          g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->getContent(*missing) : nullptr;
      // A dependency that is not installed has no name to give: its local id stands in.
      const std::string sDependency =
          pDependency ? pDependency->getDescriptionString("name") : missing->m_localId.toString();
      showEditorMessage(kWarningTitle, std::string(kMissingDependency) + sDependency +
                                           " which has not been uploaded.\nPlease upload " + sDependency +
                                           " before sharing this tile with the community");
    }
  }
  hideWithBackdrop(m_pWindow);
}

// Opens the tile to draw a fresh picture, settles the version and hands over to submit(). It needs
// an open document, since that document's unsaved changes decide whether the user is asked first.
void TileShareWindow::startUpload(const std::shared_ptr<UgcBase>& pContent) {
  const auto* pTile = dynamic_cast<const UgcTile*>(pContent.get());
  if (pTile == nullptr || !m_pCore->hasDocument()) return;
  const std::string sTilePath = DirectoryManager::isMacroPath(pTile->getTilePath())
                                    ? pTile->getTilePath()
                                    : DirectoryManager::replacePathWithKey(pTile->getTilePath(), true);
  // This may run after startUpload() has returned, when the user answers the question, so the
  // content and the path are captured by value.
  const auto proceed = [this, pContent, sTilePath] {
    // The conditions run from left to right: the tile is opened only if its file gives an id, and
    // the picture is drawn only if the tile opened. If one fails, the upload goes on without a new
    // picture.
    if (!Tile::readTileUuid(sTilePath).isNil() && m_pCore->openTile(sTilePath, true) &&
        m_pCore->m_tileIconWriter) {
      std::error_code error;
      // The overload with an error code does not throw on a file system error.
      std::filesystem::create_directories(g_sTempPath, error);
      m_pCore->m_tileIconWriter("$TEMP_DATA/" + g_sTileWorkshopIcon, uint32_t(m_pCore->getTile().m_iSizeX),
                                uint32_t(m_pCore->getTile().m_iSizeY));
    }
    // Equal versions go straight on. Otherwise the user must agree to the upgrade, and a refusal
    // ends the upload here.
    if (pContent->getJsonVersion() == pContent->getVersion()) {
      submit(pContent);
      return;
    }
    askYesNo(kWarningTitle, kOutdated,
             [this, pContent] {
               // The version must be set before submit(), which passes the description on to the
               // publication.
               pContent->setDescriptionUInt64("version", pContent->getVersion());
               submit(pContent);
             },
             {});
  };
  // The open document is not dropped unasked: its unsaved changes would be lost by the reopen.
  if (m_pCore->getTile().hasUnsavedChanges())
    askYesNo("#{MENU_YN_TITLE_ARE_YOU_SURE}",
             "Are you sure you want leave this tile? There are unsaved changes.", proceed, {});
  else
    proceed();
}

void TileShareWindow::submit(const std::shared_ptr<UgcBase>& pContent) {
  if (g_rigworkSteamWorkshopManager == nullptr) return;
  const std::string sPreview = g_sTempPath + "/" + g_sTileWorkshopIcon;
  std::error_code error;
  bool bOwn = false;
  // The found item's id is passed on only when bOwn was set; in all other cases publishItem() gets
  // 0.
  const uint64_t uItem = g_rigworkSteamWorkshopManager->findPublishedItem(*pContent, bOwn);
  m_updateHandle = g_rigworkSteamWorkshopManager->publishItem(
      *pContent, pContent->getDescription(), bOwn ? uItem : 0,
      std::filesystem::is_regular_file(sPreview, error) ? sPreview : std::string());
  // The name is kept because progress() reports the outcome later, when it no longer has the
  // content at hand.
  m_sUploadName = pContent->getDescriptionString("name");
  // The loading bar is posted even after a failure, but its first query sees the zero handle and
  // returns false.
  if (m_updateHandle == 0) RW_LOG_ERROR("The tile '", m_sUploadName, "' could not be shared");
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postLoadingBar("#{STEAM_WORKSHOP_UPLOADING}", "",
                                          [this](uint64_t& uTotal, uint64_t& uDone, std::string& sText) {
                                            return progress(uTotal, uDone, sText);
                                          });
}

// Polled by the loading bar while the upload runs. The first call that finds the update over
// reports the outcome and clears the handle, so later calls return false without reporting twice.
bool TileShareWindow::progress(uint64_t& uTotal, uint64_t& uProcessed, std::string& sStatus) {
  if (m_updateHandle == 0 || g_rigworkSteamWorkshopManager == nullptr) return false;
  uint64_t uDone = 0, uAll = 0;
  const uint32_t uStatus = g_rigworkSteamWorkshopManager->getItemUpdateProgress(m_updateHandle, uDone, uAll);
  if (uStatus == SteamWorkshopManager::UpdateInvalid) {
    // Over: how it ended is the publication's own state.
    if (g_rigworkSteamWorkshopManager->getPublishState(m_updateHandle).uCode ==
        SteamWorkshopManager::Complete)
      RW_LOG(UTILS::LogFlag::UGC, "The tile '", m_sUploadName, "' is shared as workshop item ",
             m_updateHandle);
    else
      showEditorMessage(kWarningTitle, "The tile '" + m_sUploadName + "' could not be shared.");
    m_updateHandle = 0;
    return false;
  }
  // Status 1 is the first text, so status 3 reads "Uploading content". Any other value leaves the
  // text as it was.
  if (uStatus >= 1 && uStatus <= std::size(kUploadStates)) sStatus = kUploadStates[uStatus - 1];
  uTotal = uAll;
  uProcessed = uDone;
  return true;
}

} // namespace plotsmith
