// Input, focus, size and language handling of the main game object.
#include "Boltvale/hud/FriendsOverlayGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/shell/Rigwork.h"
#include "Boltvale/shell/SteamJoin.h"
#include "character/CustomizationDescriptions.h"
#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "gui/ToolTipGui.h"

#include <cstring>

// Offers a key in a fixed order: the quit keys, the friends overlay, a shown pop-up's Escape, the
// block during a question, and last the current state. True means that the key was taken. Alt+F4
// only clears m_bRunning, so the event still travels on through the rest.
bool Rigwork::onKeyPressed(const InputEvent& event) {
  if (event.key.iVirtualKey == VirtualKey::F4 && (event.key.iModifiers & InputModifier::Alt) != 0)
    m_bRunning = false;
  // The friends overlay's keys work in every state, before the state's own. Opened in play with no
  // window open, it comes over the pause menu: the pointer is free to use it and the view holds still.
  if (m_pFriendsOverlay && !m_pFriendsOverlay->isShown() && event.key.iVirtualKey == VirtualKey::Tab &&
      (event.key.iModifiers & InputModifier::Shift) != 0 &&
      GameStateType(m_eCurrentState) == GameStateType::Game && g_rigworkInGameGuiManager != nullptr &&
      g_rigworkInGameGuiManager->getExclusiveGui() == nullptr)
    g_rigworkInGameGuiManager->handleAction(KeyBindings::kActionCancel);
  // Asked after the pause menu has been opened above, so the overlay appears over a menu that is
  // already there.
  if (m_pFriendsOverlay && m_pFriendsOverlay->onKeyPressed(event)) return true;
  // Escape answers a shown pop-up as its kind says; the key is taken either way.
  if (event.key.iVirtualKey == VirtualKey::Escape && g_rigworkPopUpManager != nullptr &&
      g_rigworkPopUpManager->isActive())
    return g_rigworkPopUpManager->onEscape();
  // This check has to stay below the overlay and the pop-up: placed higher, it would swallow the
  // Escape that answers the question.
  if (m_bModalInput) return true;
  std::shared_ptr<GameState> pState = getCurrentState();
  return pState ? pState->onKeyPressed(event) : false;
}

// Like the mouse handlers below, this reports the event as taken during a question, so the state
// sees no input while it is in the middle of its work. With no current state the event counts as
// not taken.
bool Rigwork::onKeyReleased(const InputEvent& event) {
  if (m_bModalInput) return true;
  std::shared_ptr<GameState> pState = getCurrentState();
  return pState ? pState->onKeyReleased(event) : false;
}

bool Rigwork::onMousePressed(const InputEvent& event) {
  if (m_bModalInput) return true;
  std::shared_ptr<GameState> pState = getCurrentState();
  return pState ? pState->onMousePressed(event) : false;
}

bool Rigwork::onMouseReleased(const InputEvent& event) {
  if (m_bModalInput) return true;
  std::shared_ptr<GameState> pState = getCurrentState();
  return pState ? pState->onMouseReleased(event) : false;
}

bool Rigwork::onMouseWheel(const InputEvent& event) {
  if (m_bModalInput) return true;
  std::shared_ptr<GameState> pState = getCurrentState();
  return pState ? pState->onMouseWheel(event) : false;
}

bool Rigwork::onMouseMoved(const InputEvent& event) {
  if (m_bModalInput) return true;
  std::shared_ptr<GameState> pState = getCurrentState();
  return pState ? pState->onMouseMoved(event) : false;
}

// Runs both on gaining and on losing the focus. Input is cleared first, then the display mode is
// handled, and the state is told last, when both are settled.
void Rigwork::onFocusChanged(bool bActive) {
  if (g_rigworkInputManager != nullptr) {
    InputManager& input = *g_rigworkInputManager;
    // A key released while another program has the focus may never be reported here, and would
    // otherwise stay down. The sizeof covers the whole table only as long as these members are
    // arrays, not pointers.
    std::memset(input.m_arrKeyDown, 0, sizeof(input.m_arrKeyDown));
    std::memset(input.m_arrKeyStates, 0, sizeof(input.m_arrKeyStates));
    std::memset(input.m_arrButtonDown, 0, sizeof(input.m_arrButtonDown));
    std::memset(input.m_arrButtonStates, 0, sizeof(input.m_arrButtonStates));
  }
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->resetInputFocus();
  // Full screen gives the display back while another program has the focus.
  if (m_pDisplayOptions != nullptr && getDisplayMode() == DisplayMode::Fullscreen) {
    if (bActive)
      m_pDisplayOptions->restoreFullscreen();
    else
      m_pDisplayOptions->minimizeFullscreen();
  }
  if (std::shared_ptr<GameState> pState = getCurrentState()) pState->onFocusChanged(bActive);
}

// Accepts a friend's invitation only in the menu state; elsewhere the request is dropped. The
// connect text must carry both ids, and its friend id must match the sender: "-connect_steam_id 5
// -friend_steam_id 7" is accepted from friend 7 and refused from friend 8.
void Rigwork::onGameRichPresenceJoinRequested(const GameRichPresenceJoinRequested& request) {
  if (GameStateType(m_eCurrentState) != GameStateType::Menu) return;
  auto* pMenu = dynamic_cast<MenuState*>(getCurrentState().get());
  if (pMenu == nullptr) return;
  // The length is bounded by the array's size, so a text that fills it without a terminating zero
  // is not read past its end.
  const std::string sConnect(request.m_rgchConnect,
                             strnlen(request.m_rgchConnect, sizeof(request.m_rgchConnect)));
  uint64_t uConnectId = 0, uFriendId = 0;
  if (!parseSteamJoinArguments(sConnect, uConnectId, uFriendId)) return;
  if (request.m_steamIDFriend != uFriendId) {
    // The passphrase would come from someone other than the friend who asked: refuse the join.
    RW_ASSERT_TEXT("pCallback->m_steamIDFriend == friendId");
    RW_LOG_WARNING("Join request refused: the connect text names friend ", uFriendId,
                   ", the request came from ", request.m_steamIDFriend);
    return;
  }
  pMenu->joinGame(uConnectId, getFriendRichPresence(uFriendId, "passphrase"));
}

// Only records the new size; resizeContent applies it later. A size with a zero side, as a
// minimised window can report, is ignored, so the last usable size stays and no GUI is laid out
// for an empty area.
void Rigwork::setClientSize(uint32_t uWidth, uint32_t uHeight) {
  if (uWidth == 0 || uHeight == 0) return;
  m_uClientWidth = uWidth;
  m_uClientHeight = uHeight;
}

// Only BadUuidException is absorbed; any other exception from the load reaches the caller.
void Rigwork::loadCustomizationTitles(const std::string& sLanguage) {
  if (!m_pCustomizationDescriptions) return;
  try {
    m_pCustomizationDescriptions->load(sLanguage);
  } catch (const BadUuidException&) {
    // Logged where it was thrown; the titles read before the bad member stay.
  }
}

// Rebuilds all GUI content for the client size. Widgets are destroyed before the GUI system may be
// shut down and are created again only once it stands with its new layout, so neither half may
// move across the middle part.
void Rigwork::resizeContent(bool bForced) {
  RW_LOG(UTILS::LogFlag::Default, "Resize content from (", m_uAppliedWidth, "x", m_uAppliedHeight, ") to (",
         m_uClientWidth, "x", m_uClientHeight, ") forced: ", bForced ? "true" : "false");
  if (g_rigworkGuiSystemManager) loadCustomizationTitles(g_rigworkGuiSystemManager->getLanguage());
  // The same state is held for both halves, so the one that loses its GUI here is the one that
  // gets it back at the end.
  std::shared_ptr<GameState> pState = getCurrentState();
  if (pState) pState->destroyGui();
  if (m_pPopUpManager) m_pPopUpManager->destroyWidgets();
  if (m_pToolTipGui) m_pToolTipGui->destroyWidgets();
  if (m_pLoadingScreen != nullptr) m_pLoadingScreen->destroyWidgets();
  if (g_rigworkGuiSystemManager) {
    GuiSystemManager& gui = *g_rigworkGuiSystemManager;
    if (gui.m_bFollowWindowSize) {
      const GuiSystemManager::Resolution resolution = gui.getGuiResolution(m_uClientWidth, m_uClientHeight);
      // The GUI platform is recreated only when forced or when the layout resolution really
      // changes; otherwise new offsets and a new view size are enough. If m_bFollowWindowSize is
      // off, it is kept even when forced.
      if (bForced || resolution.uWidth != gui.m_layoutResolution.uWidth ||
          resolution.uHeight != gui.m_layoutResolution.uHeight) {
        gui.m_layoutResolution = resolution;
        // Copied before the shutdown, so the language can be set again on the new platform.
        const std::string sLanguage = gui.getLanguage();
        gui.shutdown();
        gui.createPlatform(m_uClientWidth, m_uClientHeight);
        gui.setLanguage(sLanguage);
      }
    }
    // Centres the layout in the window: a client of 1920x1080 with a layout of 1280x720 gives
    // offsets of 320 and 180. The signed casts let a layout larger than the window give a negative
    // offset instead of wrapping round.
    gui.m_iOffsetX = (int32_t(m_uClientWidth) - int32_t(gui.m_layoutResolution.uWidth)) / 2;
    gui.m_iOffsetY = (int32_t(m_uClientHeight) - int32_t(gui.m_layoutResolution.uHeight)) / 2;
    gui.setViewSize(m_uClientWidth, m_uClientHeight);
    // Cleared once the request is served; left set, it would make runFrame force a rebuild on
    // every frame.
    gui.m_bRebuildPending = false;
  }
  if (m_pLoadingScreen != nullptr) m_pLoadingScreen->initialize();
  if (m_pToolTipGui) m_pToolTipGui->initialize();
  if (m_pPopUpManager) m_pPopUpManager->rebuild();
  if (pState) pState->createGui();
  // Recorded last, so the applied size changes only after the whole rebuild has run without
  // throwing.
  m_uAppliedWidth = m_uClientWidth;
  m_uAppliedHeight = m_uClientHeight;
}

// Takes the language from the settings and passes on one whose folder exists, with "English" as
// the fallback for a missing setting, an empty text or a missing folder.
void Rigwork::applyLanguage() {
  std::string sLanguage;
  if (g_rigworkGameSettings && !g_rigworkGameSettings->getText("Language", sLanguage)) {
    // No platform language service: the default language is stored as the setting.
    sLanguage = "English";
    g_rigworkGameSettings->setText("Language", sLanguage);
  }
  if (sLanguage.empty()) sLanguage = "English";
  // This fallback is not written back: the player's setting keeps its value although the GUI shows
  // English.
  if (!DirectoryManager::pathExists("$GAME_DATA/Gui/Language/" + sLanguage)) sLanguage = "English";
  if (g_rigworkGuiSystemManager) g_rigworkGuiSystemManager->setLanguage(sLanguage);
  RW_LOG(UTILS::LogFlag::Default, "Language set to: '", sLanguage, "'");
}
