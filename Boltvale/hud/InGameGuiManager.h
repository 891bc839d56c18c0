#pragma once
// The in-game GUI manager of a game, the one owner and traffic controller of the windows a player
// sees while playing: its HUD, chat and pause menu (made with the manager, taken down by shutdown
// in the game instance's cleanup), at most one exclusive window (one that holds the keyboard and
// usually the mouse, such as the chat or the pause menu) and any number of overlapped ones
// (HUD-like windows). The interface hides when the player asks (HideGui) or a script does; while
// hidden no exclusive window opens, except one that opens while hidden when the player hid it,
// which shows the interface again. The windows' per-frame steps run in the game instance's order:
// tick (the update, once a frame), update (the frame update, while the world tasks run), and after
// the frame was presented and its tasks have finished postTick (the HUD takes over what the logic
// task wrote) and synchronizeGuis (the handles' queued commands reach their windows).
// Main thread only; a script's hide request is a plain flag the next tick reads.
#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/HandbookGui.h"
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/hud/InGameMainMenu2.h"
#include "Boltvale/items/ContainerGui2.h"
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/partguis/InteractableCameraGui.h"
#include "Boltvale/partguis/InteractablePartGuis.h"
#include "Boltvale/partguis/InteractableSeatGui.h"
#include "Boltvale/partguis/InteractableSensorGui.h"
#include "Boltvale/partguis/InteractableSequenceGui.h"
#include "Boltvale/partguis/InteractableToneGui.h"
#include "Boltvale/partguis/LiftGui.h"
#include "Boltvale/player/GameGuiServices.h"
#include "gui/GuiBase.h"
#include "gui/GuiInterface.h"
#include "gui/InGameGuiManagerInterface.h"

#include <array>
#include <memory>

#include <cstdint>
#include <vector>

namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
} // namespace rend

// It is also the engine code's way to the part windows (InGameGuiManagerInterface): each open
// opens the manager's own window of that kind as the exclusive window and hands back a
// GuiInterface bound to it, whose commands synchronizeGuis runs and which the manager's update
// forgets once its holder let go of it.
class InGameGuiManager : public InGameGuiManagerInterface, public GameGuiServices {
public:
  InGameGuiManager();
  ~InGameGuiManager() override;
  InGameGuiManager(const InGameGuiManager&) = delete;
  InGameGuiManager& operator=(const InGameGuiManager&) = delete;

  ChatGui& getChatGui() { return m_chatGui; }
  HudGui2& getHud() { return m_hud; }
  // The HUD's alert line.
  void displayAlertText(const std::string& sText, float fSeconds) override {
    m_hud.showAlert(sText, fSeconds);
  }
  // The HUD's interaction lines and build aids, for the local player and its tools.
  void addInteractionText(std::vector<std::string> vecParts) override {
    m_hud.addInteractionText(std::move(vecParts));
  }
  void setRemovalProgress(float fProgress) override { m_hud.setRemovalProgress(fProgress); }
  void setPlacementValid(bool bValid) override { m_hud.setPlacementValid(bValid); }
  // The inventory window; so far only its hotbar panel, shown while nothing hides the hotbar.
  InventoryGui& getInventoryGui() override { return m_inventory; }
  GuiBase& getInventoryWindow() override { return m_inventory; }
  InGameMainMenu2& getPauseMenu() { return m_pauseMenu; }
  // The window of the local player's own lift, opened by the player's use of it.
  LiftGui& getLiftGui() { return m_liftGui; }
  // The in-game manual; the Handbook key and other windows' keys open it.
  HandbookGui& getHandbook() { return m_handbook; }
  bool openHandbook() override { return openGui(&m_handbook); }
  bool openLiftGui() override { return openGui(&m_liftGui); }

  // The part settings windows (made once, built by initialize).
  InteractableEngineGui& getEngineGui() { return *m_pEngineGui; }
  InteractableLightGui& getLightGui() { return *m_pLightGui; }
  InteractableLogicGui& getLogicGui() { return *m_pLogicGui; }
  InteractableTimerGui& getTimerGui() { return *m_pTimerGui; }
  InteractablePistonGui& getPistonGui() { return *m_pPistonGui; }
  InteractableSequenceGui& getSequenceGui() { return *m_pSequenceGui; }
  ContainerGui2& getContainerGui() { return *m_pContainerGui; }
  InteractableSensorGui& getSensorGui() { return *m_pSensorGui; }
  InteractableSeatGui& getSeatGui() { return *m_pSeatGui; }
  InteractableToneGui& getToneGui() { return *m_pToneGui; }
  InteractableCameraGui& getCameraGui() { return *m_pCameraGui; }
  InterfacePtr openEngineGui(OnClose onClose) override {
    return openPartGui(m_pEngineGui, std::move(onClose));
  }
  InterfacePtr openLightGui(OnClose onClose) override { return openPartGui(m_pLightGui, std::move(onClose)); }
  InterfacePtr openLogicGui(OnClose onClose) override { return openPartGui(m_pLogicGui, std::move(onClose)); }
  InterfacePtr openTimerGui(OnClose onClose) override { return openPartGui(m_pTimerGui, std::move(onClose)); }
  InterfacePtr openPistonGui(OnClose onClose) override {
    return openPartGui(m_pPistonGui, std::move(onClose));
  }
  InterfacePtr openSequenceGui(OnClose onClose) override {
    return openPartGui(m_pSequenceGui, std::move(onClose));
  }
  InterfacePtr openSensorGui(OnClose onClose) override {
    return openPartGui(m_pSensorGui, std::move(onClose));
  }
  InterfacePtr openToneGui(OnClose onClose) override { return openPartGui(m_pToneGui, std::move(onClose)); }
  // The camera seat's overlay, opened when the local player sits in a camera part.
  InterfacePtr openCameraGui(OnClose onClose) override {
    return openPartGui(m_pCameraGui, std::move(onClose));
  }
  // The seat's HUD, an overlapped window.
  InterfacePtr openSeatGui(OnClose onClose) override { return openPartGui(m_pSeatGui, std::move(onClose)); }
  // The container window over a chest (its owner names the containers through the interface).
  InterfacePtr openContainerGui(OnClose onClose) override {
    return openPartGui(m_pContainerGui, std::move(onClose));
  }
  // A new name tag, closed, whose interface opens and closes it through this manager. Its window is
  // built at the next update; from then on its interface's commands run at each synchronisation
  // until its holder lets go of it: then the next update closes the tag, takes it down and forgets
  // it.
  InterfacePtr createNameTagGui(OnClose onClose) override;
  // A new paint tool colour picker, in the same way.
  InterfacePtr createPaintToolGui(OnClose onClose) override;
  bool openGui(const std::shared_ptr<GuiBase>& pGui) override { return openGui(pGui.get()); }
  bool closeGui(const std::shared_ptr<GuiBase>& pGui) override { return closeGui(pGui.get()); }
  // A builder guide's pin (a quest pin of that layout and size in units of a 720-pixel-high
  // screen), built but closed. Its interface's commands run at each synchronisation; once its owner
  // lets go of the interface, the next update closes the pin, takes it down and forgets it.
  std::shared_ptr<GuiInterface> createPinInterface(const std::string& sLayout, int32_t iWidth,
                                                   int32_t iHeight);
  size_t getPinCount() const { return m_vecPins.size(); }
  // The interfaces handed to engine code that are still held: live ones and those made since the
  // last update.
  size_t getInterfaceCount() const { return m_vecEngineGuis.size() + m_vecNewEngineGuis.size(); }
  size_t getPendingInterfaceCount() const { return m_vecNewEngineGuis.size(); }
  // A window a script made (bv.gui): it gets the next script id (counting from 0) and a script
  // handle, whose opening and closing go through this manager. The window is built at the next
  // update; from then on its handle is synchronised each frame (its queued commands run, its
  // callbacks move to the GUI side), until its script let go of it and it was not active at its
  // last synchronisation: then the next update closes it, takes it down and forgets it.
  std::shared_ptr<LuaGuiInterface> createScriptGui(const std::shared_ptr<GuiBase>& pGui,
                                                   bool bDestroyOnClose);
  // The handle of a script id among the live and then the new script windows; empty without one.
  std::shared_ptr<LuaGuiInterface> getGuiByScriptId(int32_t iId) const;
  size_t getScriptGuiCount() const { return m_vecScriptGuis.size() + m_vecNewScriptGuis.size(); }

  GuiBase* getExclusiveGui() const { return m_pActiveGuiObject; }
  // Opens a window. An overlapped one opens once (a second opening is refused) whatever hides
  // the interface. An exclusive one opens only while none is open, except over the pause menu
  // when it may replace it; while the interface is hidden see the head. True when it opened.
  bool openGui(GuiBase* pGui) override;
  // Closes an open window; false when it was not open or stays active.
  bool closeGui(GuiBase* pGui) override;
  // Asks the exclusive window to close and forgets it; false when none is open.
  bool closeActiveGui() override;
  // The same, when the player's character went down, for a window that closes then.
  bool closeActiveGuiWhenDowned() override;
  // The GUI key actions: HideGui hides or shows the interface; Cancel opens the pause menu (not
  // while the interface is hidden); Chat opens the chat, Handbook the handbook. True
  // when the action was taken.
  bool handleAction(int iAction);
  bool isHiddenByPlayer() const override { return m_bHiddenByPlayer; }
  // A script's request to hide the interface, applied by the next tick.
  void setScriptHideRequest(bool bHide) { m_bScriptHideRequest = bHide; }
  bool isHiddenByScript() const override { return m_bHiddenByScript; }
  // Forgets the exclusive window (the play state drops one that went inactive on its input).
  void setExclusiveGui(GuiBase* pGui) { m_pActiveGuiObject = pGui; }
  const std::vector<GuiBase*>& getOverlappedGuis() const { return m_vecOverlappedGuis; }
  // An exclusive window is open and takes the mouse (it answers a mouse move).
  bool isMouseTakenByExclusiveGui() const;
  // Whether the last update wanted the cursor shown: an exclusive window takes the mouse (not
  // while the loading screen shows) or a pop-up shows.
  bool isCursorWanted() const { return m_bCursorWanted; }

  // The windows, once the play state's load reaches its GUI step, built in this order: the HUD,
  // the inventory, the pause menu (whose panel follows the game's mode), the chat, the lift window, the
  // handbook. The
  // previews' shape group and its render system are made, the system listed once in the render state's
  // preview scene.
  void initialize(uint32_t uGameMode = 1);
  // The shapes the windows preview, and what draws them; null before initialize and after
  // shutdown.
  rend::DynamicShapeGroup* getPreviewShapeGroup() const override { return m_pShapeGroup.get(); }
  rend::DynamicShapeRenderSystem* getPreviewRenderSystem() const { return m_pShapeRenderSystem.get(); }
  bool areGuisCreated() const { return m_bCreated; }
  // Around a rebuild of the GUI (a new window size or language): the built-in windows take their
  // widgets down and build them again; nothing before the windows were made.
  void shutdownGuis();
  void reinitializeGuis();
  // The first update after an exclusive window opened lets go of what the local player held
  // (build and remove are dropped, use and tinker released); windows that went inactive by
  // themselves are forgotten; overlapped windows are told whether the interface hides them.
  void update(float fDt);
  void tick(float fDt);
  void postTick();
  // After the frame was presented and its tasks have finished (nothing queues meanwhile): every
  // live script handle, engine interface and pin, in list order, runs its queued commands; script
  // handles also take over their callback tables and record whether their script released them
  // and whether their window is active, which the next update's release reads. A window made
  // since the last update is built by the next one and synchronised after it, so a command queued
  // before its first update runs on the built window.
  void synchronizeGuis();
  // Closes what is open and forgets the exclusive window; the windows take no further steps. The
  // previews' render system leaves the preview scene and goes, then their shape group.
  void shutdown();
  bool isShutDown() const { return m_bShutDown; }
  // Frames the windows have been ticked (for the program's checks).
  uint32_t getTickCount() const { return m_uTicks; }

private:
  // The previews draw from every render queue.
  static constexpr uint64_t kPreviewQueueMask = ~0ull;

  bool openExclusive(GuiBase* pGui);
  // The built-in windows in their order of building.
  std::array<GuiBase*, 6> builtInGuis();
  // Opens the window as the exclusive one and binds a new interface to it (an earlier one is let
  // go first); empty when the window did not open.
  InterfacePtr openPartGui(const std::shared_ptr<GuiBase>& pWindow, OnClose onClose);
  std::vector<GuiBase*> partGuis() const;
  // Builds the new script windows and releases those their scripts let go of.
  void updateScriptGuis();
  // Releases the pins their guides let go of.
  void updatePins();
  // Builds the new engine-held windows and releases those whose holders let go.
  void updateEngineGuis();
  // Whether the interface is the one its window hears (a part window lent to a newer holder is not
  // the older holder's any longer).
  static bool drives(const GuiInterface& interface);
  // Closes a script window about to be released and takes it out of the open lists.
  void forgetScriptWindow(GuiBase* pGui);
  void createPreviews();
  void releasePreviews();

  HudGui2 m_hud;
  InventoryGui m_inventory;
  std::vector<std::shared_ptr<GuiInterface>> m_vecPins;
  ChatGui m_chatGui;
  InGameMainMenu2 m_pauseMenu;
  LiftGui m_liftGui;
  HandbookGui m_handbook;
  std::shared_ptr<InteractableEngineGui> m_pEngineGui = std::make_shared<InteractableEngineGui>();
  std::shared_ptr<InteractableLightGui> m_pLightGui = std::make_shared<InteractableLightGui>();
  std::shared_ptr<InteractableLogicGui> m_pLogicGui = std::make_shared<InteractableLogicGui>();
  std::shared_ptr<InteractableTimerGui> m_pTimerGui = std::make_shared<InteractableTimerGui>();
  std::shared_ptr<InteractablePistonGui> m_pPistonGui = std::make_shared<InteractablePistonGui>();
  std::shared_ptr<InteractableSequenceGui> m_pSequenceGui = std::make_shared<InteractableSequenceGui>();
  std::shared_ptr<ContainerGui2> m_pContainerGui = std::make_shared<ContainerGui2>();
  std::shared_ptr<InteractableSensorGui> m_pSensorGui = std::make_shared<InteractableSensorGui>();
  std::shared_ptr<InteractableToneGui> m_pToneGui = std::make_shared<InteractableToneGui>();
  std::shared_ptr<InteractableSeatGui> m_pSeatGui = std::make_shared<InteractableSeatGui>();
  std::shared_ptr<InteractableCameraGui> m_pCameraGui = std::make_shared<InteractableCameraGui>();
  // The interfaces handed to engine code: live ones (a part window's at once, its window being
  // built) and those of windows made since the last update (name tags, paint tool pickers).
  std::vector<InterfacePtr> m_vecEngineGuis, m_vecNewEngineGuis;
  // The script windows: live (built) ones and those made since the last update.
  std::vector<std::shared_ptr<LuaGuiInterface>> m_vecScriptGuis, m_vecNewScriptGuis;
  int32_t m_iNextScriptId = 0;
  GuiBase* m_pActiveGuiObject = nullptr;
  std::vector<GuiBase*> m_vecOverlappedGuis;
  bool m_bCreated = false;
  bool m_bExclusiveOpened = false;
  bool m_bHiddenByPlayer = false;
  bool m_bScriptHideRequest = false;
  bool m_bHiddenByScript = false;
  bool m_bCursorWanted = false;
  bool m_bShutDown = false;
  uint32_t m_uTicks = 0;
  std::unique_ptr<rend::DynamicShapeGroup> m_pShapeGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pShapeRenderSystem;
};

extern InGameGuiManager* g_rigworkInGameGuiManager;
