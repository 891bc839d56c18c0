#pragma once
// The handle through which code that must not touch widgets drives one window: every change is a
// command queued for the main thread's next update of the handle (the in-game GUI manager's
// synchronisation after the frame was presented) and, for most, recorded under "widget@operation%"
// so that a rebuilt window is brought back to its last state by replaying the record. It also holds
// the callbacks of the window's widgets by name. LuaGuiInterface is the kind made for script
// windows: its callbacks are names of script functions, fired into the script manager's call buffer.
//
// Threads: the script and part updates write commands and bindings, the main thread runs them in
// update once the frame's tasks have finished and fires callbacks; the phases do not overlap, so
// nothing is locked.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <json/value.h>

class GuiBase;
class Uuid;

class GuiInterface {
public:
  using Command = std::function<void()>;
  using ButtonCallback = std::function<void()>;
  using SliderCallback = std::function<void(int32_t)>;
  using TextCallback = std::function<void(const std::string&)>;
  using ListSelectionCallback = std::function<void(const std::string&, const Json::Value&)>;
  using GridButtonCallback = std::function<void(int32_t, const Json::Value&)>;
  using GridFocusCallback = std::function<void(int32_t, const Json::Value&, bool)>;
  using GridItemCallback = std::function<void(int32_t, const Json::Value&)>;

  struct RecordedCommand {
    std::string sKey;
    Command command;
  };

  GuiInterface(std::shared_ptr<GuiBase> pWindow, std::function<void()> onClose, bool bOwnsWindow);
  virtual ~GuiInterface();
  GuiInterface(const GuiInterface&) = delete;
  GuiInterface& operator=(const GuiInterface&) = delete;

  virtual void open();
  virtual void close();
  virtual void fireCloseCallback();
  virtual void fireButtonCallback(const std::string& sWidget);
  virtual void fireSliderCallback(const std::string& sWidget, int32_t iPosition);
  virtual void fireTextChangedCallback(const std::string& sWidget, const std::string& sText);
  virtual void fireTextAcceptedCallback(const std::string& sWidget, const std::string& sText);
  virtual void fireListSelectionCallback(const std::string& sList, const std::string& sItem,
                                         const Json::Value& data);
  virtual void fireGridButtonCallback(const std::string& sGrid, const std::string& sWidget, int32_t iIndex,
                                      const Json::Value& data);
  virtual void fireGridMouseFocusCallback(const std::string& sGrid, const std::string& sWidget,
                                          int32_t iIndex, const Json::Value& data, bool bFocus);
  virtual void fireGridItemChangedCallback(const std::string& sGrid, int32_t iIndex, const Json::Value& data);
  // Runs the queue until it is empty (commands queued meanwhile included).
  virtual void update();

  // Commands: each calls the window operation of its name at the next update.
  void setVisible(const std::string& sWidget, bool bVisible);
  void setColor(const std::string& sWidget, const Color& colour);
  void setText(const std::string& sWidget, const std::string& sText);
  void setTextColor(const std::string& sWidget, const Color& colour);
  void setFont(const std::string& sWidget, const std::string& sFont);
  void setButtonState(const std::string& sWidget, bool bSelected);
  void setImage(const std::string& sWidget, const std::string& sTexturePath);
  void setItemIcon(const std::string& sWidget, const std::string& sResource, const std::string& sGroup,
                   const std::string& sItemName);
  void setIconImage(const std::string& sWidget, const Uuid& uuid);
  void setSliderRange(const std::string& sWidget, int32_t iRange);
  void setSliderPosition(const std::string& sWidget, int32_t iPosition);
  void setSliderRangeLimit(const std::string& sWidget, int32_t iLimit);
  void setMeshPreview(const std::string& sWidget, const Uuid& shapeUuid);
  void playEffect(const std::string& sWidget, const std::string& sEffect, bool bOption);
  void stopEffect(const std::string& sWidget, const std::string& sEffect, bool bOption);
  void playGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect, bool bOption);
  void stopGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect);
  void clearList(const std::string& sList);
  void addListItem(const std::string& sList, const std::string& sItem, const Json::Value& data);
  void setSelectedListItem(const std::string& sList, const std::string& sItem);
  void clearGrid(const std::string& sGrid);
  void createGridFromJson(const std::string& sGrid, const Json::Value& description);
  void addGridItemsFromFile(const std::string& sGrid, const std::string& sPath, const Json::Value& data);
  void addGridItem(const std::string& sGrid, const Json::Value& item);
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item);
  void setGridSize(const std::string& sGrid, int32_t iCount);
  void setContainer(const std::string& sGrid, uint32_t uContainerId);
  void setContainers(const std::string& sGrid, const std::vector<uint32_t>& vecContainerIds);
  void setData(const std::string& sWidget, const Json::Value& data);
  void createDropDown(const std::string& sWidget, const std::vector<std::string>& vecOptions,
                      const std::function<void(const std::string&)>& onSelect);
  void setSelectedDropDownItem(const std::string& sWidget, const std::string& sOption);
  void createVerticalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                            const std::function<void(int32_t)>& onChange);
  void createHorizontalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                              const std::function<void(int32_t)>& onChange, bool bOptionA, bool bOptionB);
  // The host forms share one key, so the last host set wins in the record. The id 0 stands for a
  // host that does not exist (reported).
  void setHostCharacter(uint32_t uCharacterId, const std::string& sBone);
  void setHostChildShape(uint32_t uChildShapeId, const std::string& sBone);
  void setHostBody(uint32_t uBodyId, const Vec3& position, const Vec3& offset);
  void setWorldPosition(const Vec3& position, uint16_t uWorldId);
  void setMaxRenderDistance(float fDistance);
  void setFadeRange(float fRange);
  void setRequireLineOfSight(bool bRequire);
  // Records the command under the quest's number and drops the quest's recorded entry updates.
  void trackQuest(uint8_t uQuest, const Command& command);

  // The record and the queue, also for commands built by the script API.
  void queueCommand(const Command& command);
  static std::string makeKey(const std::string& sOperation, const std::string& sWidget);
  void recordCommand(const std::string& sOperation, const std::string& sWidget, const Command& command);
  void appendCommand(const std::string& sOperation, const std::string& sWidget, const Command& command);
  void recordIndexedCommand(const std::string& sOperation, const std::string& sWidget, int32_t iIndex,
                            const Command& command);
  void dropCommandsWithPrefix(const std::string& sOperation, const std::string& sWidget);
  void dropCommandsWithSuffix(const std::string& sOperation, const std::string& sWidget);

  // Function callbacks of engine-made windows.
  void setButtonCallback(const std::string& sWidget, ButtonCallback callback);
  void setSliderCallback(const std::string& sWidget, SliderCallback callback);
  void setTextChangedCallback(const std::string& sWidget, TextCallback callback);
  void setTextAcceptedCallback(const std::string& sWidget, TextCallback callback);
  void setListSelectionCallback(const std::string& sList, ListSelectionCallback callback);
  void setGridButtonCallback(const std::string& sGrid, const std::string& sWidget,
                             GridButtonCallback callback);
  void setGridMouseFocusCallback(const std::string& sGrid, const std::string& sWidget,
                                 GridFocusCallback callback);
  void setGridItemChangedCallback(const std::string& sGrid, GridItemCallback callback);

  // Around a GUI rebuild: an owned window is shut down (its queue dropped) and initialised again;
  // rebuild then replays the whole record, owned or not.
  void release();
  void rebuild();
  // The commands queued and not yet run are dropped.
  void dropQueuedCommands() { m_deqPending.clear(); }

  const std::shared_ptr<GuiBase>& getWindow() const { return m_pWindow; }
  bool ownsWindow() const { return m_bOwnsWindow; }
  const std::vector<RecordedCommand>& getRecord() const { return m_vecRecorded; }
  size_t getQueuedCount() const { return m_deqPending.size(); }

  // The in-game GUI manager's open and close of a window (set by the manager; without them the
  // interface opens and closes the window itself).
  static void setWindowHandlers(std::function<bool(const std::shared_ptr<GuiBase>&)> fnOpen,
                                std::function<bool(const std::shared_ptr<GuiBase>&)> fnClose);

protected:
  // Records an operation's command: replaced under its key, and queued.
  void queueAndRecord(const std::string& sOperation, const std::string& sWidget, Command command);

  std::shared_ptr<GuiBase> m_pWindow;
  bool m_bOwnsWindow;
  std::function<void()> m_onClose;
  std::unordered_map<std::string, ButtonCallback> m_mapButtonCallbacks;
  std::unordered_map<std::string, SliderCallback> m_mapSliderCallbacks;
  std::unordered_map<std::string, TextCallback> m_mapTextChangedCallbacks;
  std::unordered_map<std::string, TextCallback> m_mapTextAcceptedCallbacks;
  std::unordered_map<std::string, ListSelectionCallback> m_mapListSelectionCallbacks;
  std::unordered_map<std::string, std::unordered_map<std::string, GridButtonCallback>>
      m_mapGridButtonCallbacks;
  std::unordered_map<std::string, std::unordered_map<std::string, GridFocusCallback>> m_mapGridFocusCallbacks;
  std::unordered_map<std::string, GridItemCallback> m_mapGridItemCallbacks;
  std::deque<Command> m_deqPending;
  std::vector<RecordedCommand> m_vecRecorded;
};

// A script window's interface: bindings name script functions of the script that made them;
// firing one queues a generic callback with the serialised arguments.
class LuaGuiInterface : public GuiInterface {
public:
  struct CallbackBinding {
    int32_t iScriptRef = -2;
    std::string sFunction;
  };
  using BindingTable = std::unordered_map<std::string, CallbackBinding>;
  using GridBindingTable = std::unordered_map<std::string, BindingTable>;
  struct CallbackTables {
    bool bDestroyed = false;
    bool bActiveMirror = false;
    CallbackBinding closeBinding;
    BindingTable mapButton, mapSlider, mapTextChanged, mapTextAccepted;
    GridBindingTable mapGridButton, mapGridMouseFocus;
    BindingTable mapGridItemChanged, mapListSelection;
  };
  // Where the callbacks go: (function, script reference, serialised arguments).
  using CallbackSink = std::function<void(const std::string&, int32_t, const std::vector<uint8_t>&)>;

  LuaGuiInterface(std::shared_ptr<GuiBase> pWindow, int32_t iScriptGuiId, bool bDestroyOnClose);

  void open() override;
  void fireCloseCallback() override;
  void fireButtonCallback(const std::string& sWidget) override;
  void fireSliderCallback(const std::string& sWidget, int32_t iPosition) override;
  void fireTextChangedCallback(const std::string& sWidget, const std::string& sText) override;
  void fireTextAcceptedCallback(const std::string& sWidget, const std::string& sText) override;
  void fireListSelectionCallback(const std::string& sList, const std::string& sItem,
                                 const Json::Value& data) override;
  void fireGridButtonCallback(const std::string& sGrid, const std::string& sWidget, int32_t iIndex,
                              const Json::Value& data) override;
  void fireGridMouseFocusCallback(const std::string& sGrid, const std::string& sWidget, int32_t iIndex,
                                  const Json::Value& data, bool bFocus) override;
  void fireGridItemChangedCallback(const std::string& sGrid, int32_t iIndex,
                                   const Json::Value& data) override;
  void update() override;

  // What the script side writes; it reaches the GUI side at the next update.
  CallbackTables& pending() { return m_pending; }
  const CallbackTables& active() const { return m_active; }
  int32_t getScriptGuiId() const { return m_iScriptGuiId; }
  bool isDestroyOnClose() const { return m_bDestroyOnClose; }
  // The script released its handle: an overlapped window is closed, and the interface is
  // destroyed at the manager's next update.
  void destroy();

  // The callback sink for every script interface (the script manager's generic callbacks by
  // default, set by the program).
  static void setCallbackSink(CallbackSink sink);

  // The notifiers of a window's drop-down and sliders: each calls the bound script function with
  // the chosen option or the slider's position.
  static std::function<void(const std::string&)> textNotifier(const CallbackBinding& binding);
  static std::function<void(int32_t)> positionNotifier(const CallbackBinding& binding);

private:
  static void queueScript(const CallbackBinding& binding, const std::vector<uint8_t>& vecArguments);

  int32_t m_iScriptGuiId;
  bool m_bDestroyOnClose;
  CallbackTables m_pending;
  CallbackTables m_active;
};
