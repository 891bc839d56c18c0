/*
 * Decides between the export and the import window for the local player's lift and sends a chosen
 * blueprint's text to the server. Two flags hold which window is shown; open, close and
 * switchToImport set them before they hide or open the windows. close drops the open lift and the
 * shown blueprint once no window is left, while the links from lifts to blueprints live apart from
 * that state and survive both close and shutdown.
 */
#include "Boltvale/partguis/LiftGui.h"
#include "Boltvale/items/InteractableGuiBase.h"

#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/Lift.h"
#include "core/Log.h"
#include "core/Util.h"
#include "effect/AudioManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"

#include <MyGUI.h>

// The inner windows receive this shell before its flags and map exist, so their constructors may
// keep the reference but must not call through it.
LiftGui::LiftGui() : m_export(*this), m_import(*this) {}

LiftGui::~LiftGui() = default;

void LiftGui::initialize() {
  m_export.build();
  m_import.build();
}

void LiftGui::shutdown() {
  m_export.destroy();
  m_import.destroy();
  m_bExportShown = m_bImportShown = false;
}

// Only hides: the window whose flag is set is shown by its own open call, and with both flags off
// both are hidden.
void LiftGui::showInner() {
  if (m_bExportShown) {
    m_import.hide();
  } else {
    m_export.hide();
  }
  if (!m_bImportShown) m_import.hide();
}

void LiftGui::update(float fDt) {
  if (m_bExportShown) {
    m_export.update(fDt);
  } else {
    m_import.update(fDt);
  }
}

void LiftGui::focusSearchField() {
  MyGUI::EditBox* pSearch = m_import.getSearchBox();
  if (!m_bImportShown || pSearch == nullptr || MyGUI::InputManager::getInstancePtr() == nullptr) return;
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pSearch);
  // Selects the whole text, so typing replaces the last search.
  pSearch->setTextSelection(0, pSearch->getTextLength());
}

bool LiftGui::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  const std::shared_ptr<Lift> pLift = g_rigworkMyPlayer->getOwnedLift();
  if (!pLift) return false;
  m_pOpenLift = pLift;
  if (!pLift->getBodies().empty()) {
    m_pShownBlueprint = getLiftBlueprint(pLift);
    m_bExportShown = true;
    m_bImportShown = false;
    showInner();
    m_export.open(pLift, m_pShownBlueprint);
    return true;
  }
  // The import window keeps the blueprint list's selection from its last opening.
  m_pShownBlueprint.reset();
  m_bImportShown = true;
  m_bExportShown = false;
  showInner();
  m_import.openWith(nullptr);
  return true;
}

bool LiftGui::close() {
  // A pending save keeps the flag, so isActive stays true and the lift and its blueprint are not
  // dropped below.
  if (m_bExportShown && !isSavePending()) m_bExportShown = false;
  m_bImportShown = false;
  if (!m_bExportShown) m_export.hide();
  m_import.hide();
  if (!isActive()) {
    m_pOpenLift.reset();
    m_pShownBlueprint.reset();
  }
  return true;
}

bool LiftGui::onKeyEvent(const InputEvent& event) {
  const int iAction = event.eKind == InputEventKind::Key && g_rigworkKeyBindings != nullptr
                          ? g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers)
                          : 0;
  switch (iAction) {
  case KeyBindings::kActionUse:
  case KeyBindings::kActionCancel:
    close();
    return true;
  case KeyBindings::kActionInventory:
  case KeyBindings::kActionHandbook:
    // The manager drops the window it closes; a pending save keeps the export window, so the key
    // waits for the save.
    if (!isSavePending()) InteractableGuiBase::switchTo(iAction);
    return true;
  case KeyBindings::kActionLogbook:
    return false;
  default:
    return true;
  }
}

void LiftGui::switchToImport() {
  if (isSavePending()) return;
  m_bExportShown = false;
  // Looked up again, since the owned lift may have changed or gone since the window opened.
  const std::shared_ptr<Lift> pLift =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getOwnedLift() : nullptr;
  m_pOpenLift = pLift;
  m_pShownBlueprint = pLift ? getLiftBlueprint(pLift) : nullptr;
  m_bImportShown = true;
  m_export.hide();
  m_import.openWith(m_pShownBlueprint);
}

void LiftGui::setLiftBlueprint(const std::shared_ptr<Lift>& pLift, std::shared_ptr<UgcBase> pContent) {
  // An empty content stays in the map as an empty pointer: getLiftBlueprint returns null for it,
  // but getLiftEntryCount still counts it.
  if (pLift) m_mapLiftBlueprints[pLift] = std::move(pContent);
}

std::shared_ptr<UgcBase> LiftGui::getLiftBlueprint(const std::shared_ptr<Lift>& pLift) const {
  const auto it = pLift ? m_mapLiftBlueprints.find(pLift) : m_mapLiftBlueprints.end();
  return it != m_mapLiftBlueprints.end() ? it->second : nullptr;
}

bool LiftGui::importBlueprint(const std::shared_ptr<UgcBase>& pContent) {
  if (!pContent) return false;
  // Stored before the request goes out, so it is in place when the host's lift arrives.
  setPendingImport(pContent);
  requestImport(*pContent);
  close();
  return true;
}

bool LiftGui::requestImport(const UgcBase& content) {
  const auto* pBlueprint = dynamic_cast<const UgcBlueprint*>(&content);
  // Content that is no UgcBlueprint gives an empty path, then an empty text, and ends at the test
  // below.
  const std::string sPath = pBlueprint != nullptr ? pBlueprint->getBlueprintPath() : std::string();
  RW_LOG(UTILS::LogFlag::Default, "Importing creation: ", sPath);
  const std::string sText = sPath.empty() ? std::string() : readFileToString(sPath);
  if (sText.empty()) return false;
  const std::shared_ptr<Lift> pLift =
      g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getOwnedLift() : nullptr;
  // Past this line a lift was found, which means g_rigworkMyPlayer is set; the sound below relies
  // on that.
  if (!pLift || !pLift->getBodies().empty() || g_rigworkClient2ServerEvents == nullptr) return false;
  if (!g_rigworkClient2ServerEvents->pushImportCreation(pLift->getId(), sText)) return false;
  // Heard where the player stands.
  if (g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->playEventAt("Blueprint - Build", g_rigworkMyPlayer->getPosition(),
                                       AudioRequest::kEveryWorld, Vec3(0.0f), false);
  return true;
}

void LiftGui::removeLiftEntries(const std::shared_ptr<Lift>& pLift) {
  if (pLift) m_mapLiftBlueprints.erase(pLift);
}

int64_t LiftGui::getOpenLiftId() const {
  // The lift is held weakly, so one destroyed while the window is open gives -1 as well.
  const std::shared_ptr<Lift> pLift = m_pOpenLift.lock();
  return isActive() && pLift ? int64_t(pLift->getId()) : -1;
}
