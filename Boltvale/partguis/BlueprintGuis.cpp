/*
 * Runs the two windows of the lift: one saves the creation on it as a blueprint, the other lists
 * blueprints to import, edit, share or delete. Both work in steps spread over frames: a click
 * starts a host request, file load or picture, and update() picks up the result, so update() must
 * keep being called. Widget pointers live from build() to destroy() and may be null if the layout
 * lacks them. Saving waits for both the host's text and the icon before touching any blueprint.
 * Importing is allowed once the selected content is also the loaded one.
 */
#include "Boltvale/partguis/BlueprintGuis.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/partguis/LiftGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "creation/BuildUtil.h"
#include "effect/AudioManager.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"
#include "request/RequestRules.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"
#include "world/WorldManager.h"

#include <MyGUI.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

constexpr const char* kExportLayout = "$GAME_DATA/Gui/Layouts/Lift/Lift_Export.layout";
constexpr const char* kImportLayout = "$GAME_DATA/Gui/Layouts/Lift/Lift_Import.layout";
constexpr const char* kPartCellLayout = "$GAME_DATA/Gui/Layouts/Lift/Lift_PartItem.layout";
constexpr const char* kBlueprintCellLayout = "$GAME_DATA/Gui/Layouts/Lift/Lift_Import_BlueprintItem.layout";
// This is a language tag, used both as the text shown and as the text stored. save() turns the
// translated text back into it.
constexpr const char* kNoDescription = "#{STEAM_WORKSHOP_NO_DESCRIPTION}";

// A null root gives null, so a lookup inside a panel the layout lacks needs no check of its own.
template <typename T> T* find(MyGUI::Widget* pRoot, const char* szName) {
  return pRoot != nullptr ? GuiHelpersCommon::findWidget<T>(pRoot, szName) : nullptr;
}

// The root of an inner window: a "PanelEmpty" over the GUI area with the layout loaded into it,
// sized to its "BackPanel" and centred above the hotbar. Null (logged) without the panel.
MyGUI::Widget* buildRoot(const char* szName, const char* szLayout) {
  // Without a GUI there is no window, and build() of either window stops on the null.
  if (g_rigworkGuiSystemManager == nullptr || MyGUI::Gui::getInstancePtr() == nullptr) return nullptr;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  MyGUI::Widget* pRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back", szName);
  gui.loadLayout(szLayout, pRoot);
  MyGUI::Widget* pPanel = pRoot->findWidget("BackPanel");
  if (pPanel == nullptr) {
    // The root is still returned in this case, at the size of the whole GUI area and not centred.
    RW_LOG_ERROR("The window '", szName, "' has no panel 'BackPanel' in ", szLayout);
  } else {
    pPanel->setPosition(0, 0);
    pRoot->setSize(pPanel->getSize());
    int32_t iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
    InteractableGuiBase::getWindowArea(iLeft, iTop, iWidth, iHeight);
    // Centres inside the window area and not the whole screen: with an area 1280 wide starting at
    // 0 and a window 800 wide, the left edge is (1280 - 800) / 2 = 240.
    pRoot->setPosition(iLeft + (iWidth - pRoot->getWidth()) / 2, iTop + (iHeight - pRoot->getHeight()) / 2);
  }
  // A window starts hidden; open() or show() makes it visible.
  pRoot->setVisible(false);
  return pRoot;
}

// Takes the pointer by reference and clears it even when the widget manager is already gone, so
// isShown() and later calls see no window instead of a dangling one.
void destroyRoot(MyGUI::Widget*& pRoot) {
  if (pRoot != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(pRoot);
  pRoot = nullptr;
}

// The tabs are widened by their caption's width, each moved right by the widenings before it.
void widenTabs(MyGUI::Button* pFirst, MyGUI::Button* pSecond) {
  // Example: two tabs 50 wide at 0 and 50 with captions of 30 and 40. The first stays at 0 and
  // becomes 80 wide; the second moves to 80 and becomes 90 wide, so they still touch.
  int32_t iSum = 0;
  for (MyGUI::Button* pTab : {pFirst, pSecond}) {
    if (pTab == nullptr) continue;
    const int32_t iText = pTab->getTextSize().width;
    pTab->setCoord(pTab->getLeft() + iSum, pTab->getTop(), pTab->getWidth() + iText, pTab->getHeight());
    iSum += iText;
  }
}

// The text without colour tags, as UTF-8. A missing box reads as an empty text.
std::string plainText(const MyGUI::EditBox* pBox) {
  return pBox != nullptr ? pBox->getOnlyText().asUTF8() : "";
}

std::string lower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII UTF-8 text would be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Null without a player as well as without a lift, so callers need one check. Callbacks of
// questions ask again through this, since the lift may have changed while the question was open.
std::shared_ptr<Lift> ownedLift() {
  return g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getOwnedLift() : nullptr;
}

void playSound(const char* szEvent) {
  if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->playEvent(szEvent, AudioRequest::kEveryWorld);
}

// The name box keeps at most the name limit in bytes: characters go from the end until it fits.
void limitName(MyGUI::EditBox* pBox) {
  if (pBox == nullptr) return;
  MyGUI::UString text = pBox->getOnlyText();
  // The limit counts UTF-8 bytes, not characters. A text that fits is left alone, so the box is
  // not set again on each key press.
  if (text.asUTF8().size() <= kBlueprintNameBytes) return;
  // Shortened as a UString and measured as UTF-8, so a two- or three-byte character goes whole. A
  // text four bytes over that ends in two three-byte characters loses both: one byte is still too
  // many after the first.
  while (!text.empty() && text.asUTF8().size() > kBlueprintNameBytes)
    text.erase(text.size() - 1);
  pBox->setOnlyText(text);
}

std::string folderBlueprintPath(const UgcBase& content) { return content.m_sFolderPath + "/blueprint.json"; }

// Where a blueprint's file is read: the path the content found, else the one in its folder.
std::string blueprintPathOf(const UgcBase& content) {
  // The pointer form of dynamic_cast gives null for content that is no UgcBlueprint, which then
  // falls back to the path in its folder.
  const auto* pBlueprint = dynamic_cast<const UgcBlueprint*>(&content);
  return pBlueprint != nullptr && !pBlueprint->getBlueprintPath().empty() ? pBlueprint->getBlueprintPath()
                                                                          : folderBlueprintPath(content);
}

} // namespace

// The same byte limit as the name box keeps, for a name that does not come from a box. A name
// within the limit comes back unchanged.
std::string cutToNameLimit(const std::string& sUtf8) {
  MyGUI::UString text(sUtf8);
  while (!text.empty() && text.asUTF8().size() > kBlueprintNameBytes)
    text.erase(text.size() - 1);
  return text.asUTF8();
}

// Parses the text and adds up its items per item uuid. It is all or nothing: false with an empty
// map when the text does not parse to an object or when a single shape or joint is unknown here,
// so a partial count is never shown as the full one.
bool countBlueprintItems(const std::string& sText, std::map<Uuid, int64_t>& mapCounts) {
  mapCounts.clear();
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sError;
  const std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  if (sText.empty() || !pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sError) ||
      !root.isObject())
    return false;
  bool bKnown = true;
  // Adds one shape or joint to the counts. An entry without a valid, defined shapeId marks the
  // blueprint as unknown and adds nothing; the null test of the shape manager comes before the
  // lookup that needs it.
  const auto add = [&](const Json::Value& entry, bool bShape) {
    Uuid uuid;
    if (!entry.isObject() || !entry["shapeId"].isString() ||
        !Uuid::tryParse(entry["shapeId"].asString(), uuid) || g_rigworkShapeManager == nullptr ||
        g_rigworkShapeManager->findDefinition(uuid) == nullptr) {
      bKnown = false;
      return;
    }
    int64_t iCount = 1;
    const uint32_t uFlags = g_rigworkShapeManager->getShapeFlags(uuid);
    // A block or slant costs one item per unit of its volume. Bounds of 4, 2 and 1 count 4 * 2 * 1
    // = 8, a missing or non-integer axis counts as 1, and zero or a negative number is raised to
    // 1. Other shapes and joints count 1 whatever bounds they carry.
    if (bShape && (uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) != 0) {
      const Json::Value& bounds = entry["bounds"];
      const auto axis = [&](const char* sz) {
        return bounds.isObject() && bounds[sz].isInt() ? bounds[sz].asInt64() : 1;
      };
      iCount =
          std::max<int64_t>(axis("x"), 1) * std::max<int64_t>(axis("y"), 1) * std::max<int64_t>(axis("z"), 1);
    }
    // Counted under the item uuid and not the shape uuid, so different shapes that share an item
    // add up in one cell.
    mapCounts[g_rigworkShapeManager->getItemUuid(uuid)] += iCount;
  };
  // The conditional yields a temporary value that the loop keeps alive. Without an array of bodies
  // it is an empty one, so a blueprint without bodies counts nothing and is no error.
  for (const Json::Value& body : root["bodies"].isArray() ? root["bodies"] : Json::Value(Json::arrayValue)) {
    const Json::Value& childs = body["childs"];
    if (!childs.isArray()) continue;
    for (const Json::Value& child : childs)
      add(child, true);
  }
  // Joints stand beside the bodies in the file and not among their children, so they need a pass
  // of their own.
  if (root["joints"].isArray())
    for (const Json::Value& joint : root["joints"])
      add(joint, false);
  if (!bKnown) mapCounts.clear();
  return bKnown;
}

// ---- export ----

ExportGui::ExportGui(LiftGui& owner) : m_owner(owner), m_partGrid(kPartCellLayout, 74, 74) {}

// Lets go of the grid's widgets; the window itself is taken down by destroy().
ExportGui::~ExportGui() { m_partGrid.detach(); }

void ExportGui::build() {
  m_pRoot = buildRoot("ExportGui", kExportLayout);
  if (m_pRoot == nullptr) return;
  m_pPartGrid = find<MyGUI::ItemBox>(m_pRoot, "PartGrid");
  m_pNameBox = find<MyGUI::EditBox>(m_pRoot, "Name");
  if (m_pNameBox != nullptr) {
    // This limit is in characters, while the name limit is in bytes. onNameChanged therefore still
    // has to shorten names with multi-byte characters.
    m_pNameBox->setMaxTextLength(kBlueprintNameBytes);
    m_pNameBox->eventEditTextChange += MyGUI::newDelegate(this, &ExportGui::onNameChanged);
  }
  m_pDescriptionBox = find<MyGUI::EditBox>(m_pRoot, "Description");
  m_pDescriptionBackground = m_pRoot->findWidget("DescriptionBackground");
  m_pScroll = find<MyGUI::ScrollBar>(m_pRoot, "Scroll");
  m_pPartsTab = find<MyGUI::Button>(m_pRoot, "PartsTab");
  m_pDescriptionTab = find<MyGUI::Button>(m_pRoot, "DescriptionTab");
  widenTabs(m_pPartsTab, m_pDescriptionTab);
  // The grid and the preview accept what the lookup found, and a widget may be missing from the
  // layout; the other uses of these pointers test for null.
  m_partGrid.attach(m_pPartGrid, m_pScroll);
  m_preview.attach(find<MyGUI::Canvas>(m_pRoot, "Preview"));
  m_pSaveButton = m_pRoot->findWidget("Save");
  m_pDeleteButton = m_pRoot->findWidget("Delete");
  // The casts give the list's elements one common type, which the braced list needs. The four
  // buttons share one handler, which tells them apart by pointer.
  for (MyGUI::Widget* pButton :
       {static_cast<MyGUI::Widget*>(m_pPartsTab), static_cast<MyGUI::Widget*>(m_pDescriptionTab),
        m_pSaveButton, m_pDeleteButton})
    if (pButton != nullptr) pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &ExportGui::onButton);
  // Sets the visibility and the tab states together, so that what the layout file says about them
  // does not matter.
  showTab(true);
  m_pRoot->setVisible(false);
}

void ExportGui::destroy() {
  // The grid and the preview let go of their widgets first, because destroying the root destroys
  // its children too. The pointers kept here are cleared afterwards for the same reason.
  m_partGrid.detach();
  m_preview.clear();
  m_preview.attach(nullptr);
  destroyRoot(m_pRoot);
  m_pPartGrid = nullptr;
  m_pNameBox = m_pDescriptionBox = nullptr;
  m_pDescriptionBackground = m_pSaveButton = m_pDeleteButton = nullptr;
  m_pScroll = nullptr;
  m_pPartsTab = m_pDescriptionTab = nullptr;
}

bool ExportGui::isShown() const { return m_pRoot != nullptr && m_pRoot->getVisible(); }

void ExportGui::hide() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
}

// Fills the window from the creation on the lift and, when it is known, from the blueprint the
// creation came from. False means the window was not built. Without content the name and
// description show placeholder texts; without a lift the preview and the part grid are emptied.
bool ExportGui::open(const std::shared_ptr<Lift>& pLift, const std::shared_ptr<UgcBase>& pContent) {
  if (m_pRoot == nullptr) return false;
  std::string sName = "#{STEAM_WORKSHOP_EXPORT_UNNAMED}";
  std::string sDescription = kNoDescription;
  if (pContent) {
    sName = pContent->m_sName;
    sDescription = pContent->getDescription();
  }
  // Replaces language tags, so the placeholders above appear translated.
  if (m_pNameBox != nullptr) m_pNameBox->setCaptionWithReplacing(sName);
  if (m_pDescriptionBox != nullptr) m_pDescriptionBox->setCaptionWithReplacing(sDescription);
  std::map<Uuid, int64_t> mapCounts;
  if (pLift) {
    std::vector<std::shared_ptr<ChildShape>> vecShapes;
    // The shapes of all bodies go into one list and are counted together, so parts of the same
    // item on different bodies share one cell.
    for (const std::shared_ptr<RigidBody>& pBody : pLift->getBodies())
      vecShapes.insert(vecShapes.end(), pBody->getChildShapes().begin(), pBody->getChildShapes().end());
    BuildUtil::countRequiredItems(vecShapes, mapCounts);
    // The creation as a blueprint would hold it, shown for the player to turn by dragging.
    std::string sText;
    const std::vector<std::shared_ptr<RigidBody>> vecBodies(pLift->getBodies().begin(),
                                                            pLift->getBodies().end());
    if (CreationExporter::writeText(vecBodies, ExportFlag::Lift, sText)) m_preview.showBlueprintText(sText);
    m_preview.setTurning(false);
  } else {
    m_preview.clear();
  }
  // Called on both paths: without a lift the map is empty, which clears the cells of the creation
  // shown before.
  m_partGrid.setFromCounts(mapCounts);
  m_pRoot->setVisible(true);
  return true;
}

void ExportGui::onButton(MyGUI::Widget* pSender) {
  if (pSender == nullptr) return;
  if (pSender == m_pPartsTab || pSender == m_pDescriptionTab) {
    // Both tabs come here, and the name of the pressed one decides which side to show.
    showTab(pSender->getName() == "PartsTab");
  } else if (pSender == m_pSaveButton) {
    onSaveClicked();
  } else if (pSender == m_pDeleteButton) {
    onDeleteClicked();
  }
}

// The part grid and the description take turns. The scroll bar belongs to the grid, so it hides
// with it.
void ExportGui::showTab(bool bParts) {
  if (m_pPartGrid != nullptr) m_pPartGrid->setVisible(bParts);
  if (m_pDescriptionBox != nullptr) m_pDescriptionBox->setVisible(!bParts);
  if (m_pScroll != nullptr) m_pScroll->setVisible(bParts);
  if (m_pPartsTab != nullptr) m_pPartsTab->setStateSelected(bParts);
  if (m_pDescriptionTab != nullptr) m_pDescriptionTab->setStateSelected(!bParts);
}

void ExportGui::onNameChanged(MyGUI::EditBox* pSender) { limitName(pSender); }

void ExportGui::onSaveClicked() {
  // A save under way is not started again; a second click would otherwise replace the name,
  // description and draft it is still using.
  if (m_bSaving) return;
  const std::shared_ptr<UgcBase> pFound =
      g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->findBlueprintByName(plainText(m_pNameBox))
                                     : nullptr;
  // Asks before overwriting a blueprint of the same name. With no such blueprint, or no pop-ups to
  // ask with, the save starts at once.
  if (!pFound || g_rigworkPopUpManager == nullptr) {
    save();
    return;
  }
  g_rigworkPopUpManager->postYesNo(
      "", "#{MENU_YN_MESSAGE_OVERWRITE_BLUEPRINT}", [this] { save(); }, nullptr);
}

// Starts a save and returns before anything is stored. It keeps the texts, asks the host for the
// creation and requests the icon; update() finishes the job through keepSave(). The conditions are
// tested again because the answer to the overwrite question can come much later than the click.
void ExportGui::save() {
  const std::shared_ptr<Lift> pLift = ownedLift();
  if (m_bSaving || !pLift || g_rigworkUgcManager == nullptr || g_rigworkClient2ServerEvents == nullptr)
    return;
  // Taken from the boxes now, so that typing on while the host answers does not change what is
  // saved.
  m_sSaveName = plainText(m_pNameBox);
  m_sSaveDescription = plainText(m_pDescriptionBox);
  // A description left at the shown "no description" text stays the tag, so that it reads in the
  // player's language.
  if (m_sSaveDescription == MyGUI::LanguageManager::getInstance().replaceTags(kNoDescription).asUTF8())
    m_sSaveDescription = kNoDescription;
  // Nothing of the blueprint is written before the host's creation arrives: a refused save leaves
  // an existing blueprint as it was and makes no folder for a new name.
  std::shared_ptr<UgcBase> pExisting = g_rigworkUgcManager->findBlueprintByName(m_sSaveName);
  // A blueprint shared as another creator's workshop item is not saved over.
  if (pExisting && g_rigworkSteamWorkshopManager != nullptr) {
    bool bOwn = false;
    // An item id of 0 means the blueprint is not on the workshop and may be overwritten. An id
    // that is not the player's own stops the save before any state has changed.
    if (g_rigworkSteamWorkshopManager->findPublishedItem(*pExisting, bOwn) != 0 && !bOwn) {
      if (g_rigworkPopUpManager != nullptr)
        g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "#{ALERT_NOT_THE_CREATOR_OF_BLUEPRINT}", false,
                                           nullptr);
      return;
    }
  }
  // Null here means that keepSave() creates a new blueprint.
  m_pBlueprintToSave = std::move(pExisting);
  // Emptied so that a text left from before cannot pass as the host's answer: an empty text is how
  // keepSave() recognises a refusal.
  m_sReceivedText.clear();
  g_rigworkClient2ServerEvents->pushExportRequest(pLift->getId());
  playSound("Blueprint - Save");
  // The icon is the preview as the player last turned it, drawn aside until the save is kept;
  // without a preview to draw it, none.
  m_sIconDraft = (g_sTempPath.empty() ? g_sBlueprintsPath : g_sTempPath) + "/" + kIconDraftFile;
  // The error_code forms are used so that a failing file system does not throw. A failure here
  // costs at most the icon, not the save.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(m_sIconDraft).parent_path(), error);
  // An old draft must go before the new one is requested, since keepSave() takes whatever file
  // stands at this path as this save's icon.
  std::filesystem::remove(m_sIconDraft, error);
  // A request id of 0 means nothing will be drawn. Waiting for it would keep the save from
  // completing.
  m_bIconPending = m_preview.requestPicture(kIconSize, kIconSize, m_sIconDraft) != 0;
  // The first flag covers the whole save and blocks another; the second ends with the host's
  // answer.
  m_bSaving = m_bBlueprintPending = true;
}

void ExportGui::onBlueprintReceived(const std::string& sText) {
  // An answer is taken once per save. A second or unexpected one would replace the text that is
  // about to be written.
  if (!m_bSaving || !m_bBlueprintPending) {
    RW_LOG_WARNING("A blueprint text came with no save under way and was dropped");
    return;
  }
  // Cleared for an empty text too: update() then completes the save, keepSave() refuses it, and
  // the window does not stay locked.
  m_bBlueprintPending = false;
  m_sReceivedText = sText;
  if (sText.empty()) RW_LOG_ERROR("The host could not export the creation on the lift; nothing was saved");
}

// Stores the received creation, blueprint file first, then description and icon, then registration
// and the link to the lift. False means nothing was stored or the new blueprint could not be
// registered. A missing icon is logged at most and does not fail the save.
bool ExportGui::keepSave() {
  std::error_code error;
  if (m_sReceivedText.empty()) return false;
  // The map from local id to content is asked again below, because holding this pointer keeps the
  // object alive even after the blueprint was removed from the manager.
  std::shared_ptr<UgcBase> pContent = m_pBlueprintToSave;
  // A blueprint deleted while the host was asked is saved anew.
  if (pContent && g_rigworkUgcManager->getContentByLocalId(pContent->getLocalId()) != pContent)
    pContent.reset();
  const bool bNew = !pContent;
  // createBlueprint comes this late because it makes the folder; from here on a failure has
  // something to clean up.
  if (bNew) pContent = g_rigworkUgcManager->createBlueprint(g_sBlueprintsPath, m_sSaveName);
  if (!pContent) return false;
  const std::string sPath = folderBlueprintPath(*pContent);
  if (!FileUtil::replaceFile(sPath, m_sReceivedText)) {
    RW_LOG_ERROR("Could not write the blueprint file '", sPath, "'; nothing was saved");
    // Only a folder made for this save is removed. The folder of an existing blueprint holds the
    // player's earlier work and stays.
    if (bNew) std::filesystem::remove_all(pContent->m_sFolderPath, error);
    return false;
  }
  pContent->setDescriptionString("description", m_sSaveDescription);
  // The draft may be absent, either because no preview could draw it or because drawing failed. An
  // existing blueprint then keeps its old icon.
  if (!m_sIconDraft.empty() && std::filesystem::exists(m_sIconDraft, error)) {
    const std::string sIcon = pContent->m_sFolderPath + "/icon.png";
    // Moves the draft over an icon that is already there. If this fails, copy_file below reports
    // into the same error variable, so the logged message is that of the copy.
    std::filesystem::rename(m_sIconDraft, sIcon, error);
    // Another file system: copied over instead.
    if (error && !std::filesystem::copy_file(m_sIconDraft, sIcon,
                                             std::filesystem::copy_options::overwrite_existing, error))
      RW_LOG_ERROR("Could not write the blueprint icon '", sIcon, "': ", error.message());
  }
  if (bNew) {
    // A new blueprint is registered after its files are written. The pointer returned is the one
    // to use from here on, not the object it was registered from.
    const std::shared_ptr<UgcBase> pRegistered = g_rigworkUgcManager->addContent(*pContent);
    if (!pRegistered) return false;
    pContent = pRegistered;
  }
  // The lift stays linked to the registered content, which the grid lists.
  if (const std::shared_ptr<Lift> pLift = ownedLift()) m_owner.setLiftBlueprint(pLift, pContent);
  return true;
}

// Drives the save frame by frame. The icon and the host's text may come in either order; the frame
// that finds neither pending completes the save, whether or not the window is shown.
void ExportGui::update(float fDt) {
  if (isShown()) m_preview.update(fDt);
  if (m_bIconPending && m_preview.takeFinishedPicture()) m_bIconPending = false;
  // The save completes once the host's text has arrived and the icon is drawn.
  if (m_bSaving && !m_bBlueprintPending && !m_bIconPending) {
    // The result is not used: the clean-up and the change of window below are the same for a kept
    // and a refused save.
    if (g_rigworkUgcManager != nullptr) keepSave();
    std::error_code error;
    // After a successful move there is nothing left to remove; after a copy or a refused save this
    // deletes the draft.
    if (!m_sIconDraft.empty()) std::filesystem::remove(m_sIconDraft, error);
    m_sIconDraft.clear();
    m_sReceivedText.clear();
    m_pBlueprintToSave.reset();
    // The state is reset before the window switches, so the windows are not opened with an old
    // save still marked as running.
    m_bSaving = false;
    m_owner.switchToImport();
  }
  // Set each frame from the flag, so the button needs no handling on the separate ways a save
  // begins and ends.
  if (m_pSaveButton != nullptr) m_pSaveButton->setEnabled(!m_bSaving);
}

void ExportGui::onDeleteClicked() {
  if (g_rigworkPopUpManager == nullptr) {
    deleteFromLift();
    return;
  }
  g_rigworkPopUpManager->postYesNo(
      "", "#{MENU_YN_MESSAGE_DELETE_FROM_LIFT}", [this] { deleteFromLift(); }, nullptr);
}

// Asks the host to release the lift, drops the lift's link to its blueprint and closes the window.
// The blueprint on disk is not touched. The lift is looked up here and not at the click, as it may
// be gone once the question is answered.
void ExportGui::deleteFromLift() {
  const std::shared_ptr<Lift> pLift = ownedLift();
  if (!pLift) return;
  if (g_rigworkClient2ServerEvents != nullptr) g_rigworkClient2ServerEvents->pushReleaseLift(pLift->getId());
  playSound("Blueprint - Delete");
  m_owner.setLiftBlueprint(pLift, nullptr);
  m_owner.close();
}

// ---- import ----

class ImportGui::Listener : public UgcListener {
public:
  explicit Listener(ImportGui& window) : m_window(window) {}
  void onContentAdded(const std::shared_ptr<UgcBase>& pContent) override { changed(pContent); }
  void onContentRemoved(const std::shared_ptr<UgcBase>& pContent) override { changed(pContent); }

private:
  void changed(const std::shared_ptr<UgcBase>& pContent) {
    // Other kinds of content come and go without an effect on this list. Adding and removing lead
    // to the same full refresh, which also repairs the selection.
    if (pContent && pContent->m_uKind == UgcContentType::Blueprint) m_window.onContentChanged();
  }
  ImportGui& m_window;
};

// Listener is defined above in this source, and the unique pointer needs the complete type to
// create and delete it, so the constructor and destructor have to stay below it.
ImportGui::ImportGui(LiftGui& owner)
    : m_owner(owner), m_grid(kBlueprintCellLayout, 76, 76), m_partGrid(kPartCellLayout, 74, 74),
      m_pListener(std::make_unique<Listener>(*this)) {
  // Covers presses by the player. setSelected() does not call back, so code that selects a cell
  // itself also calls showBlueprint().
  m_grid.onSelected = [this](const std::shared_ptr<UgcBase>& pContent) { showBlueprint(pContent); };
}

ImportGui::~ImportGui() {
  // The manager holds a plain pointer to the listener, so it has to be removed before the listener
  // dies with this object.
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->removeListener(m_pListener.get());
  m_grid.detach();
  m_partGrid.detach();
}

void ImportGui::build() {
  // Registered before the window is built, even if building fails; destroy() and the destructor
  // both take it off again.
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->addListener(m_pListener.get());
  m_pRoot = buildRoot("ImportGui", kImportLayout);
  if (m_pRoot == nullptr) return;
  MyGUI::Widget* pLeft = m_pRoot->findWidget("LeftPanel");
  m_grid.attach(find<MyGUI::ItemBox>(pLeft, "BlueprintGrid"),
                find<MyGUI::ScrollBar>(pLeft, "BlueprintScroll"));
  m_pNameBox = find<MyGUI::EditBox>(m_pRoot, "Name");
  if (m_pNameBox != nullptr)
    m_pNameBox->eventEditTextChange += MyGUI::newDelegate(this, &ImportGui::onNameChanged);
  m_pAuthorText = find<MyGUI::TextBox>(m_pRoot, "ByUser");
  m_pDescriptionBox = find<MyGUI::EditBox>(m_pRoot, "Description");
  if (m_pDescriptionBox != nullptr)
    m_pDescriptionBox->eventEditTextChange += MyGUI::newDelegate(this, &ImportGui::onDescriptionChanged);
  m_pSearchBox = find<MyGUI::EditBox>(m_pRoot, "Search");
  if (m_pSearchBox != nullptr)
    m_pSearchBox->eventEditTextChange += MyGUI::newDelegate(this, &ImportGui::onSearchChanged);
  m_pImportButton = m_pRoot->findWidget("Import");
  m_pDeleteButton = m_pRoot->findWidget("Delete");
  m_pMessageText = find<MyGUI::TextBox>(m_pRoot, "ImportMessage");
  // The place from the layout is remembered because showMessage() moves the text and has to find
  // the way back.
  if (m_pMessageText != nullptr) m_messageCoord = m_pMessageText->getCoord();
  m_pUploadButton = find<MyGUI::Button>(m_pRoot, "Upload");
  m_pSteamPageButton = m_pRoot->findWidget("SteamPageIcon");
  m_pSteamButton = m_pRoot->findWidget("Steam");
  m_pCameraIconButton = m_pRoot->findWidget("CameraIcon");
  m_pScroll = find<MyGUI::ScrollBar>(m_pRoot, "Scroll");
  m_pPartGrid = find<MyGUI::ItemBox>(m_pRoot, "PartGrid");
  m_partGrid.attach(m_pPartGrid, m_pScroll);
  m_pDescriptionBackground = m_pRoot->findWidget("DescriptionBackground");
  m_pPartsTab = find<MyGUI::Button>(m_pRoot, "PartsTab");
  m_pDescriptionTab = find<MyGUI::Button>(m_pRoot, "DescriptionTab");
  widenTabs(m_pPartsTab, m_pDescriptionTab);
  for (MyGUI::Widget* pButton :
       {static_cast<MyGUI::Widget*>(m_pPartsTab), static_cast<MyGUI::Widget*>(m_pDescriptionTab),
        m_pImportButton, m_pDeleteButton, static_cast<MyGUI::Widget*>(m_pUploadButton), m_pSteamPageButton,
        m_pSteamButton, m_pCameraIconButton})
    if (pButton != nullptr) pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &ImportGui::onButton);
  m_preview.attach(find<MyGUI::Canvas>(m_pRoot, "Preview"));
  showTab(true);
  // Comes after the widgets are looked up, since it selects the first blueprint, fills the panel
  // and starts its load. An empty search lists everything the game mode allows.
  refreshList("");
  m_pRoot->setVisible(false);
}

void ImportGui::destroy() {
  // A load of the window taken down fills nothing; the rebuilt window asks again.
  m_loads.cancelAll();
  // With nothing marked as loaded, an import is refused until the rebuilt window has read its
  // blueprint.
  m_pLoaded.reset();
  // A change of contents must not refresh a list whose widgets are being destroyed.
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->removeListener(m_pListener.get());
  m_grid.detach();
  m_partGrid.detach();
  m_preview.clear();
  m_preview.attach(nullptr);
  destroyRoot(m_pRoot);
  m_pDescriptionBackground = m_pImportButton = m_pDeleteButton = nullptr;
  m_pMessageText = nullptr;
  m_pUploadButton = nullptr;
  m_pSteamPageButton = m_pSteamButton = m_pCameraIconButton = nullptr;
  // An upload still waiting for its picture is dropped with the canvas. One already handed to the
  // workshop keeps its handle, so getUploadProgress() can still see it through.
  m_pUploadContent.reset();
  m_iUploadRequest = 0;
  // The canvas that would draw the icons asked for is gone: none of them will come.
  m_mapIconRequests.clear();
  m_mapRequestPaths.clear();
  m_pNameBox = m_pDescriptionBox = m_pSearchBox = nullptr;
  m_pAuthorText = nullptr;
  m_pPartGrid = nullptr;
  m_pScroll = nullptr;
  m_pPartsTab = m_pDescriptionTab = nullptr;
}

bool ImportGui::isShown() const { return m_pRoot != nullptr && m_pRoot->getVisible(); }

void ImportGui::show() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(true);
}

void ImportGui::hide() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
}

// Shows the window with the given blueprint selected. Null keeps the current selection but fills
// the panel again, which reads the file anew and judges the import button by the lift and
// inventory of now.
bool ImportGui::openWith(const std::shared_ptr<UgcBase>& pContent) {
  show();
  if (!pContent) {
    showBlueprint(m_grid.getSelected());
    return true;
  }
  m_grid.setSelected(pContent);
  showBlueprint(pContent);
  return true;
}

// Rebuilds the grid for a search text and makes sure that something is selected if anything is
// listed. The text is kept in lower case so that onContentChanged() can repeat the same search.
void ImportGui::refreshList(const std::string& sSearch) {
  m_sSearch = lower(sSearch);
  if (g_rigworkUgcManager == nullptr) return;
  std::vector<std::shared_ptr<UgcBase>> vecList =
      g_rigworkUgcManager->getContentsOfKind(UgcContentType::Blueprint);
  // The list runs opposite to the manager's order, so the content it gives last stands first in
  // the grid.
  std::reverse(vecList.begin(), vecList.end());
  const bool bChallengeBuilder =
      g_rigworkWorldManager != nullptr &&
      g_rigworkWorldManager->getGameMode() == uint32_t(EGameMode::ChallengeBuilder);
  std::erase_if(vecList, [&](const std::shared_ptr<UgcBase>& pContent) {
    const auto* pBlueprint = dynamic_cast<const UgcBlueprint*>(pContent.get());
    // Built-in blueprints are listed in the challenge builder alone.
    if (pBlueprint != nullptr && pBlueprint->isBuiltIn() && !bChallengeBuilder) return true;
    // Finds the text anywhere in the name regardless of case: a search for "CAR" is kept as "car"
    // and matches "Red Car", which is compared as "red car".
    return !m_sSearch.empty() && lower(pContent->m_sName).find(m_sSearch) == std::string::npos;
  });
  m_grid.setItems(vecList);
  // setItems() clears a selection that is no longer listed. One that remains leaves the panel as
  // it is, so a search does not reload the blueprint or disturb texts being edited.
  if (m_grid.getSelected()) return;
  if (vecList.empty()) {
    showBlueprint(nullptr);
  } else {
    // The first cell takes over, and the panel is filled by hand because setSelected() does not
    // call back.
    m_grid.setSelected(vecList.front());
    showBlueprint(vecList.front());
  }
}

void ImportGui::onContentChanged() { refreshList(m_sSearch); }

void ImportGui::onSearchChanged(MyGUI::EditBox* pSender) { refreshList(plainText(pSender)); }

void ImportGui::showBlueprint(const std::shared_ptr<UgcBase>& pContent) {
  // While this is set, the change handlers of the name and description boxes ignore their events,
  // so texts put in here are not written back to the content as if the player had typed them.
  m_bFilling = true;
  if (pContent) {
    const bool bLocal = isUserContent(*pContent);
    if (m_pNameBox != nullptr) {
      // Set before the caption, so that the name is not measured against the limit left by the
      // previous selection. Contents that cannot be renamed here get a wider limit.
      m_pNameBox->setMaxTextLength(bLocal ? kBlueprintNameBytes : 2048);
      m_pNameBox->setCaptionWithReplacing(pContent->m_sName);
      // Names and descriptions can be edited in the player's own contents; the others are shown as
      // plain text.
      m_pNameBox->setEditStatic(!bLocal);
      m_pNameBox->setEditReadOnly(!bLocal);
    }
    if (m_pAuthorText != nullptr) m_pAuthorText->setVisible(false);
    if (m_pDescriptionBox != nullptr) {
      m_pDescriptionBox->setCaptionWithReplacing(pContent->getDescription());
      m_pDescriptionBox->setEditStatic(!bLocal);
      m_pDescriptionBox->setEditReadOnly(!bLocal);
    }
    // Only the newest selection's load fills the panel.
    m_loads.cancelAll();
    // The lambda holds the content, which keeps it alive until its load ends. Until then the part
    // list, preview and import button still show the previous blueprint; onBlueprintLoaded()
    // replaces them.
    m_loads.add(blueprintPathOf(*pContent),
                [this, pContent](BlueprintSummary& summary) { onBlueprintLoaded(pContent, summary); });
    bool bOwn = false;
    // Both parts are needed: an item must exist and be the player's own. Otherwise the button
    // offers to share, not to update.
    const bool bPublished = g_rigworkSteamWorkshopManager != nullptr &&
                            g_rigworkSteamWorkshopManager->findPublishedItem(*pContent, bOwn) != 0 && bOwn;
    if (m_pUploadButton != nullptr) {
      m_pUploadButton->setCaptionWithReplacing(bPublished ? "#{STEAM_WORKSHOP_UPDATE}" : "#{SHARE}");
      m_pUploadButton->setEnabled(bLocal);
    }
    if (m_pSteamPageButton != nullptr) m_pSteamPageButton->setVisible(!bLocal);
    // Only the player's own blueprints take a new icon.
    if (m_pCameraIconButton != nullptr) m_pCameraIconButton->setVisible(bLocal);
  } else {
    // A load still running would fill the emptied panel again.
    m_loads.cancelAll();
    m_pLoaded.reset();
    m_bReadable = false;
    showMessage("");
    m_partGrid.clear();
    m_preview.clear();
    if (m_pNameBox != nullptr) m_pNameBox->setCaption("");
    if (m_pDescriptionBox != nullptr) m_pDescriptionBox->setCaption("");
    if (m_pUploadButton != nullptr) m_pUploadButton->setEnabled(false);
    // Nothing selected (the last blueprint deleted): nothing to import.
    if (m_pImportButton != nullptr) m_pImportButton->setEnabled(false);
  }
  if (m_pDeleteButton != nullptr) m_pDeleteButton->setEnabled(pContent != nullptr);
  m_bFilling = false;
}

// Reads and judges one blueprint file, working on the task's input and output and no widget. The
// steps build on each other: an unreadable file ends the task early with a code and reason,
// unknown parts leave the counts empty, and a failed preview affects nothing but the preview.
void loadBlueprintTask(LightTask<std::string, BlueprintSummary>& task) {
  BlueprintSummary& out = task.m_output;
  const std::string sText = readFileToString(task.m_input);
  // A file that does not read as a blueprint is refused with the import's own code and reason,
  // before anything is sent: the host would refuse it the same way.
  const CreationImport::ResultCode eCode = CreationImporter::checkBlueprintText(sText, out.sReason);
  // Stored as a byte; mayImportBlueprint() casts it back to choose its message.
  out.uResultCode = uint8_t(eCode);
  out.bReadable = eCode == CreationImport::ResultCode::OK;
  if (!out.bReadable) return;
  out.bKnown = countBlueprintItems(sText, out.mapCounts);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  const std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  // A parse or a visual reading that throws costs the preview alone. The readable flag and the
  // counts set above stay valid, so the blueprint can still be imported.
  try {
    out.bVisuals = pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors) &&
                   readBlueprintVisuals(root, out.visuals);
  } catch (const std::exception& e) {
    RW_LOG_ERROR("The blueprint preview of ", task.m_input, " is refused: ", e.what());
    out.bVisuals = false;
  }
}

// Decides whether the import button works and, if not, which text says why. The tests run from the
// file to the inventory and the first that fails gives the reason, since the counts mean nothing
// for a file that is unreadable or has unknown parts.
bool mayImportBlueprint(const BlueprintSummary& summary, bool bLiftEmpty, bool bLimitedInventory,
                        const Container* pInventory, std::string& sWhy) {
  sWhy.clear();
  if (!summary.bReadable) {
    sWhy = CreationImport::ResultCode(summary.uResultCode) == CreationImport::ResultCode::InvalidJson
               ? "#{ALERT_INVALID_JSON}"
               : "#{ALERT_FAILED_TO_PARSE_JSON}";
    return false;
  }
  if (!summary.bKnown) {
    sWhy = "#{STEAM_WORKSHOP_IMPORT_MODS_MISSING}";
    return false;
  }
  // Counts matter with a limited inventory alone, and a missing inventory then counts as lacking.
  // Each item must be carried in full: 8 needed and 8 carried passes, 7 carried fails.
  if (bLimitedInventory &&
      (pInventory == nullptr ||
       !std::all_of(summary.mapCounts.begin(), summary.mapCounts.end(),
                    [&](const auto& entry) { return pInventory->count(entry.first) >= entry.second; }))) {
    sWhy = "#{STEAM_WORKSHOP_IMPORT_PARTS_MISSING}";
    return false;
  }
  // A lift that carries a creation shows the export window instead: no text of its own.
  return bLiftEmpty;
}

// Takes the result of a finished load, from within update(). It fills the preview, part list and
// message and sets the import button.
void ImportGui::onBlueprintLoaded(const std::shared_ptr<UgcBase>& pContent, BlueprintSummary& summary) {
  // From here on onImportClicked() accepts this content, as the readable flag below now belongs to
  // it.
  m_pLoaded = pContent;
  m_bReadable = summary.bReadable;
  if (summary.bVisuals)
    m_preview.show(summary.visuals);
  else
    m_preview.clear();
  const std::shared_ptr<Lift> pLift = ownedLift();
  // Having no lift counts as an empty one and does not disable the button.
  const bool bLiftEmpty = !pLift || pLift->getBodies().empty();
  const Container* pInventory =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getInventory().getContainer() : nullptr;
  std::string sWhy;
  const bool bMay =
      mayImportBlueprint(summary, bLiftEmpty, RequestRules::limitedInventory(), pInventory, sWhy);
  // The parts go in before the message, because showMessage() chooses its place by whether the
  // grid has any.
  m_partGrid.setFromCounts(summary.mapCounts);
  if (m_pImportButton != nullptr) m_pImportButton->setEnabled(bMay);
  if (!summary.bReadable)
    RW_LOG_ERROR("The blueprint '", pContent->m_sName, "' cannot be imported (result ",
                 int(summary.uResultCode), "): ", blueprintPathOf(*pContent), ": ", summary.sReason);
  showMessage(sWhy);
}

void ImportGui::showMessage(const std::string& sText) {
  if (m_pMessageText == nullptr) return;
  m_pMessageText->setCaptionWithReplacing(sText);
  // Beside parts that are listed (parts the player does not carry) it goes below them, at the foot
  // of the grid; over an empty grid it stands where the layout puts it.
  MyGUI::IntCoord coord = m_messageCoord;
  // Aligns the lower edges: a grid at 100 that is 300 high and a message 40 high give a top of 100
  // + 300 - 40 = 360.
  if (m_pPartGrid != nullptr && !m_partGrid.getStacks().empty())
    coord.top = m_pPartGrid->getTop() + m_pPartGrid->getHeight() - coord.height;
  m_pMessageText->setCoord(coord);
  // It stands in the part grid's place: the description tab covers it.
  m_pMessageText->setVisible(!sText.empty() && (m_pPartGrid == nullptr || m_pPartGrid->getVisible()));
}

// The caption as shown, with its tags already replaced, so it is in the player's language. It is
// returned even while the description tab hides the text.
std::string ImportGui::getMessage() const {
  return m_pMessageText != nullptr ? m_pMessageText->getCaption().asUTF8() : std::string();
}

bool ImportGui::isImportEnabled() const {
  return m_pImportButton != nullptr && m_pImportButton->getEnabled();
}

void ImportGui::update(float fDt) {
  // Loads are taken in while the window is hidden too, so its panel is up to date when it shows
  // again.
  m_loads.processFinished();
  if (isShown()) m_preview.update(fDt);
  // Several pictures may finish between two calls, so all are taken until 0 says there are no
  // more. The id tells an icon from the image of the upload; an id that matches neither is
  // dropped.
  for (int32_t iId = m_preview.takeFinishedRequest(); iId != 0; iId = m_preview.takeFinishedRequest()) {
    if (const auto iconIter = m_mapIconRequests.find(iId); iconIter != m_mapIconRequests.end()) {
      // Content and path are copied out before the entries are erased, as the iterator's value is
      // gone after that.
      const std::shared_ptr<UgcBase> pContent = iconIter->second;
      const std::string sPicture = m_mapRequestPaths[iId];
      m_mapIconRequests.erase(iconIter);
      m_mapRequestPaths.erase(iId);
      applyIcon(pContent, sPicture);
    } else if (iId == m_iUploadRequest && m_pUploadContent) {
      // The request is cleared first, then the upload goes on with its finished image.
      m_iUploadRequest = 0;
      submitUpload();
    }
  }
}

std::string ImportGui::iconPicturePath(const UgcBase& content) {
  // The local id is a uuid (never text from a file), so the name stays inside the folder.
  return g_sTempPath + "/icon_" + content.getLocalId().toString() + ".png";
}

void ImportGui::onCameraIconClicked() {
  const std::shared_ptr<UgcBase> pContent = m_grid.getSelected();
  if (!pContent) return;
  // The id names the picture file, so a nil id, which several contents could share, is refused
  // along with contents that are not the player's.
  if (!isUserContent(*pContent) || pContent->getLocalId().isNil()) {
    RW_LOG_ERROR("Only a blueprint of the player's own folder takes a new icon: '", pContent->m_sName, "'");
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(g_sTempPath, error);
  const std::string sPicture = iconPicturePath(*pContent);
  // Removes the picture of an earlier request. applyIcon() takes the file's existence as proof
  // that the new one was drawn.
  std::filesystem::remove(sPicture, error);
  // The icon is the preview as the player has turned it now, at the grid's icon size.
  const int32_t iId = m_preview.requestPicture(LiftGui::kIconSize, LiftGui::kIconSize, sPicture);
  if (iId == 0) {
    RW_LOG_WARNING("No preview to take the icon of '", pContent->m_sName, "' from");
    return;
  }
  // Kept by request id and not by selection: the player may select another blueprint before the
  // picture is drawn, and the icon still goes to the right one.
  m_mapIconRequests[iId] = pContent;
  m_mapRequestPaths[iId] = sPicture;
  playSound("Blueprint - Camera");
}

// Copies the finished picture over the blueprint's icon. If it was not drawn or cannot be copied,
// the error is logged and the cell is not redrawn.
void ImportGui::applyIcon(const std::shared_ptr<UgcBase>& pContent, const std::string& sPicture) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(sPicture, error)) {
    RW_LOG_ERROR("The new icon of '", pContent->m_sName, "' was not drawn to '", sPicture, "'");
    return;
  }
  const std::string sIcon = pContent->m_sFolderPath + "/icon.png";
  if (!std::filesystem::copy_file(sPicture, sIcon, std::filesystem::copy_options::overwrite_existing,
                                  error)) {
    RW_LOG_ERROR("Could not write the blueprint icon '", sIcon, "': ", error.message());
    return;
  }
  // The icon's path has not changed, just the file behind it, so the cell has to be told to read
  // it again.
  m_grid.refreshItem(pContent, true);
}

std::string ImportGui::workshopImagePath(const UgcBase& content) {
  // The local id is a uuid (never text from a file), so the name stays inside the folder.
  return g_sTempPath + "/preview_" + content.getLocalId().toString() + ".png";
}

void ImportGui::onUploadClicked() {
  const std::shared_ptr<UgcBase> pContent = m_grid.getSelected();
  if (!pContent || g_rigworkSteamWorkshopManager == nullptr) return;
  if (!isUserContent(*pContent) || pContent->getLocalId().isNil()) {
    RW_LOG_ERROR("Only a blueprint of the player's own folder can be shared: '", pContent->m_sName, "'");
    return;
  }
  // One share at a time: the first test covers the wait for the image, the second the upload
  // itself. The fields of an upload exist once, so a second would overwrite them.
  if (m_pUploadContent || m_uUploadHandle != 0) {
    RW_LOG_WARNING("A blueprint is being shared already; '", pContent->m_sName, "' waits for it");
    return;
  }
  bool bOwn = false;
  const uint64_t uItem = g_rigworkSteamWorkshopManager->findPublishedItem(*pContent, bOwn);
  if (uItem != 0 && !bOwn) {
    // The item its description names is another blueprint's: it is not published over.
    RW_LOG_WARNING("The blueprint '", pContent->m_sName, "' names workshop item ", uItem,
                   ", which another blueprint was shared as; nothing is shared");
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "#{ALERT_NOT_THE_CREATOR_OF_BLUEPRINT}", false,
                                         nullptr);
    return;
  }
  // Item 0 goes on as a new item; otherwise the player's own existing item is updated.
  startUpload(pContent, uItem);
}

void ImportGui::startUpload(const std::shared_ptr<UgcBase>& pContent, uint64_t uUpdateFileId) {
  std::error_code error;
  std::filesystem::create_directories(g_sTempPath, error);
  m_sUploadImage = workshopImagePath(*pContent);
  // An image left from an earlier share must not pass for the new one when submitUpload() looks
  // for the file.
  std::filesystem::remove(m_sUploadImage, error);
  m_uUploadUpdateId = uUpdateFileId;
  m_pUploadContent = pContent;
  // The image is the preview as the player has turned it now; without a preview to draw it the
  // blueprint is shared without one.
  m_iUploadRequest =
      m_preview.requestPicture(kWorkshopImageWidth, kWorkshopImageHeight, m_sUploadImage, true);
  // Without a picture to wait for, the upload goes on at once. Otherwise update() calls
  // submitUpload() when the request finishes.
  if (m_iUploadRequest == 0) {
    m_sUploadImage.clear();
    submitUpload();
  }
}

void ImportGui::submitUpload() {
  // The waiting slot is emptied before anything can fail, so a failed share does not block the
  // next one.
  const std::shared_ptr<UgcBase> pContent = std::move(m_pUploadContent);
  m_pUploadContent.reset();
  if (!pContent || g_rigworkSteamWorkshopManager == nullptr) return;
  std::error_code error;
  // The file is tested because a finished request does not prove that it was written. An empty
  // path shares the blueprint without an image.
  const std::string sImage =
      !m_sUploadImage.empty() && std::filesystem::is_regular_file(m_sUploadImage, error) ? m_sUploadImage
                                                                                         : "";
  if (!m_sUploadImage.empty() && sImage.empty())
    RW_LOG_WARNING("The workshop image '", m_sUploadImage,
                   "' was not written; the blueprint is shared without it");
  m_uUploadHandle = g_rigworkSteamWorkshopManager->publishItem(*pContent, pContent->getDescription(),
                                                               m_uUploadUpdateId, sImage);
  // A handle of 0 means nothing was started, so no progress is shown and the handle already reads
  // as free for the next share.
  if (m_uUploadHandle == 0) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_WARNING}",
                                         "#{STEAM_WORKSHOP_BLUEPRINT_SHARE_FAILED}", false, nullptr);
    return;
  }
  playSound("Blueprint - Share");
  m_sUploadName = pContent->m_sName;
  m_pUploaded = pContent;
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postLoadingBar("#{STEAM_WORKSHOP_UPLOADING}", m_sUploadName,
                                          [this](uint64_t& uTotal, uint64_t& uDone, std::string& sText) {
                                            return getUploadProgress(uTotal, uDone, sText);
                                          });
}

// Asked by the loading bar for its state. True keeps it going; false ends it, and the call that
// returns false also handles the outcome and frees the upload's state.
bool ImportGui::getUploadProgress(uint64_t& uTotal, uint64_t& uDone, std::string& sText) {
  if (m_uUploadHandle == 0 || g_rigworkSteamWorkshopManager == nullptr) return false;
  const SteamWorkshopManager::DownloadState state =
      g_rigworkSteamWorkshopManager->getPublishState(m_uUploadHandle);
  if (state.uCode == SteamWorkshopManager::Downloading) {
    sText = "#{STEAM_WORKSHOP_UPLOAD_CONTENT_UPLOAD}";
    uTotal = 100;
    // The percentage is cut to a whole number of 100 steps: 42.9 gives 42.
    uDone = uint64_t(state.fPercent);
    return true;
  }
  if (state.uCode == SteamWorkshopManager::Complete) {
    RW_LOG(UTILS::LogFlag::UGC, "The blueprint '", m_sUploadName, "' is shared as workshop item ",
           m_uUploadHandle);
    // The blueprint's description names its item now: its cell and the Update caption follow.
    if (m_pUploaded) {
      m_grid.refreshItem(m_pUploaded, false);
      // The panel is refilled only if the player has not selected something else in the meantime.
      if (m_grid.getSelected() == m_pUploaded) showBlueprint(m_pUploaded);
    }
  } else if (g_rigworkPopUpManager != nullptr) {
    g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_WARNING}", "#{STEAM_WORKSHOP_BLUEPRINT_SHARE_FAILED}",
                                       false, nullptr);
  }
  // Cleared on success and failure alike, otherwise onUploadClicked() would refuse every later
  // share.
  m_uUploadHandle = 0;
  m_pUploaded.reset();
  return false;
}

void ImportGui::onSteamPageClicked() {
  const std::shared_ptr<UgcBase> pContent = m_grid.getSelected();
  if (!pContent || g_rigworkSteamWorkshopManager == nullptr) return;
  bool bOwn = false;
  // Whose item it is does not matter here; the page can be shown for any blueprint that has one.
  const uint64_t uItem = g_rigworkSteamWorkshopManager->findPublishedItem(*pContent, bOwn);
  if (uItem == 0) return;
  // The item's page is its folder in the workshop folder.
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("#{STEAM_WORKSHOP_BROWSE_TITLE}",
                                       "#{STEAM_WORKSHOP_BROWSE_FOLDER} " +
                                           g_rigworkSteamWorkshopManager->getFolder() + "/" +
                                           std::to_string(uItem),
                                       true, nullptr);
}

void ImportGui::onSteamClicked() {
  if (g_rigworkSteamWorkshopManager != nullptr)
    g_rigworkSteamWorkshopManager->openWorkshopBrowser("Blueprint");
}

void ImportGui::onButton(MyGUI::Widget* pSender) {
  if (pSender == nullptr) return;
  if (pSender == m_pPartsTab || pSender == m_pDescriptionTab) {
    showTab(pSender->getName() == "PartsTab");
  } else if (pSender == m_pImportButton) {
    onImportClicked();
  } else if (pSender == m_pDeleteButton) {
    onDeleteClicked();
  } else if (pSender == m_pUploadButton) {
    onUploadClicked();
  } else if (pSender == m_pSteamPageButton) {
    onSteamPageClicked();
  } else if (pSender == m_pSteamButton) {
    onSteamClicked();
  } else if (pSender == m_pCameraIconButton) {
    onCameraIconClicked();
  }
}

void ImportGui::showTab(bool bParts) {
  if (m_pPartGrid != nullptr) m_pPartGrid->setVisible(bParts);
  // Follows the same rule as showMessage(): the text shows on the parts tab, and only if it is not
  // empty.
  if (m_pMessageText != nullptr) m_pMessageText->setVisible(bParts && !m_pMessageText->getCaption().empty());
  if (m_pDescriptionBox != nullptr) m_pDescriptionBox->setVisible(!bParts);
  if (m_pScroll != nullptr) m_pScroll->setVisible(bParts);
  if (m_pPartsTab != nullptr) m_pPartsTab->setStateSelected(bParts);
  if (m_pDescriptionTab != nullptr) m_pDescriptionTab->setStateSelected(!bParts);
}

void ImportGui::onNameChanged(MyGUI::EditBox* pSender) {
  const std::shared_ptr<UgcBase>& pContent = m_grid.getSelected();
  // Ignores the events that showBlueprint() causes while it fills the box, and typing with nothing
  // selected.
  if (m_bFilling || !pContent || pSender == nullptr) return;
  // Shortened before it is stored, so the content never receives a name over the limit from here.
  limitName(pSender);
  pContent->setDescriptionString("name", plainText(pSender));
  // The cell shows the name, so it is redrawn; the icon is unchanged and not read again.
  m_grid.refreshItem(pContent, false);
}

void ImportGui::onDescriptionChanged(MyGUI::EditBox* pSender) {
  const std::shared_ptr<UgcBase>& pContent = m_grid.getSelected();
  if (m_bFilling || !pContent || pSender == nullptr) return;
  pContent->setDescriptionString("description", plainText(pSender));
}

void ImportGui::onImportClicked() {
  const std::shared_ptr<UgcBase> pContent = m_grid.getSelected();
  if (!pContent) return;
  // While a load runs, the button may still be enabled from the previous selection. Comparing the
  // contents keeps that earlier result from standing in for a file not yet judged.
  if (pContent != m_pLoaded) {
    RW_LOG_ERROR("The blueprint '", pContent->m_sName, "' is not imported: ", blueprintPathOf(*pContent),
                 " is still being read");
    return;
  }
  if (!m_bReadable) {
    RW_LOG_ERROR("The blueprint '", pContent->m_sName, "' is not imported: ", blueprintPathOf(*pContent),
                 " does not read as a blueprint");
    return;
  }
  m_owner.importBlueprint(pContent);
}

void ImportGui::onDeleteClicked() {
  if (!m_grid.getSelected()) return;
  if (g_rigworkPopUpManager == nullptr) {
    deleteBlueprint();
    return;
  }
  g_rigworkPopUpManager->postYesNo(
      "", "#{MENU_YN_MESSAGE_DELETE_BLUEPRINT}", [this] { deleteBlueprint(); }, nullptr);
}

void ImportGui::deleteBlueprint() {
  // Read again when the question is answered, and held as a copy: removing the content refreshes
  // the list through the listener, which can move the grid's selection to another blueprint.
  const std::shared_ptr<UgcBase> pContent = m_grid.getSelected();
  if (!pContent || g_rigworkUgcManager == nullptr) return;
  g_rigworkUgcManager->removeContent(pContent->getLocalId());
  playSound("Blueprint - Delete");
  // The lift must not stay linked to a removed blueprint, so its link is cleared.
  if (const std::shared_ptr<Lift> pLift = ownedLift()) m_owner.setLiftBlueprint(pLift, nullptr);
}
