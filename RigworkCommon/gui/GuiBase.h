#pragma once
// The base of every window of the game: its root widget, the optional GuiInterface that drives it
// for a script or for engine code, and the window operations that the GUI managers, the game
// states, the input routing and the interfaces call on any window without knowing its class.
// Main thread only (every operation touches toolkit widgets).
//
// A window without a layout (the state-only windows of the HUD family) counts as active between
// open and close; a window with one is active while its root widget is visible.
#include "core/Uuid.h"
#include "core/input/InputEvent.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GuiInterface;
namespace Json {
class Value;
}
namespace MyGUI {
class Widget;
class EditBox;
class ScrollBar;
} // namespace MyGUI

class GuiBase {
public:
  GuiBase() = default;
  virtual ~GuiBase() = default;
  GuiBase(const GuiBase&) = delete;
  GuiBase& operator=(const GuiBase&) = delete;

  // Lifecycle.
  virtual void initialize() {}
  // Destroys the root widget; harmless without one.
  virtual void shutdown();
  virtual bool open();
  // Hides the root widget and tells the attached interface every time, open or not.
  virtual bool close();
  virtual bool isActive() const;
  // Gives the named widget the key focus while the window is active.
  virtual void setFocus(const std::string& sName);
  virtual void tick(float /*fDt*/) {}
  virtual void update(float /*fDt*/) {}

  // Input offered to the exclusive window before the game: true takes it.
  virtual bool onKeyEvent(const InputEvent& /*event*/) { return false; }
  virtual bool onKeyReleased(const InputEvent& /*event*/) { return false; }
  virtual bool onMouseButtonPressed(const InputEvent& /*event*/) { return true; }
  virtual bool onMouseButtonReleased(const InputEvent& /*event*/) { return true; }
  virtual bool onMouseWheel(const InputEvent& /*event*/) { return true; }
  // The player or the game asks the window to close; a window that must stay overrides it.
  virtual void closeRequested() { close(); }
  // True: the window takes the mouse's movement (cursor shown, camera still).
  virtual bool onMouseMove(const InputEvent& /*event*/) { return true; }

  // Capabilities asked by the in-game GUI manager.
  virtual bool hidesHudHotbar() const { return false; }
  virtual bool hidesOverlappedGuis() const { return false; }
  virtual bool hasSearchField() const { return false; }
  // True keeps the window among the overlapped ones beside others, not in the exclusive place.
  virtual bool isOverlapped() const { return false; }
  virtual bool closesWhenDowned() const { return false; }
  virtual void focusSearchField() {}
  virtual void setHidden(bool /*bHidden*/) {}
  // Asked while an exclusive window is open: true lets this window replace it.
  virtual bool canReplaceActiveGui() const { return false; }
  // Asked while exclusive windows are held back: true lets this one open.
  virtual bool canOpenWhileHeld() const { return false; }

  // Setters that act on every widget of the name below the root; a name that matches nothing
  // changes nothing and logs nothing.
  virtual void setVisible(const std::string& sName, bool bVisible);
  virtual void setColor(const std::string& sName, const Color& colour);
  // Language tags ("#{...}") in the text are replaced.
  virtual void setText(const std::string& sName, const std::string& sText);
  virtual void setTextColor(const std::string& sName, const Color& colour);
  virtual void setFont(const std::string& sName, const std::string& sFont);
  virtual void setButtonState(const std::string& sName, bool bSelected);
  virtual void setImage(const std::string& sName, const std::string& sTexturePath);
  virtual void setItemIcon(const std::string& sName, const std::string& sResource, const std::string& sGroup,
                           const std::string& sItemName);
  virtual void setIconImage(const std::string& sName, const Uuid& uuid);

  // Script features: a window that does not offer one logs "UNIMPLEMENTED" and its name.
  virtual void setSliderRange(const std::string& sName, int32_t iRange);
  virtual void setSliderPosition(const std::string& sName, int32_t iPosition);
  virtual void setSliderRangeLimit(const std::string& /*sName*/, int32_t /*iLimit*/) {}
  virtual void clearList(const std::string& sList);
  virtual void addListItem(const std::string& sList, const std::string& sItem, const Json::Value& data);
  virtual void setSelectedListItem(const std::string& sList, const std::string& sItem);
  virtual void setMeshPreview(const std::string& sName, const Uuid& shapeUuid);
  virtual void playEffect(const std::string& sName, const std::string& sEffect, bool bOption);
  virtual void stopEffect(const std::string& sName, const std::string& sEffect, bool bOption);
  virtual void playGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect,
                              bool bOption);
  virtual void stopGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect);
  virtual void clearGrid(const std::string& sGrid);
  virtual void createGridFromJson(const std::string& sGrid, const Json::Value& description);
  virtual void addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                                    const Json::Value& data);
  virtual void addGridItem(const std::string& sGrid, const Json::Value& item);
  virtual void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item);
  virtual void setGridSize(const std::string& sGrid, int32_t iCount);
  virtual void setContainer(const std::string& sGrid, uint32_t uContainerId);
  virtual void setContainers(const std::string& sGrid, const std::vector<uint32_t>& vecContainerIds);
  virtual void setData(const std::string& sName, const Json::Value& data);
  virtual void createDropDown(const std::string& sName, const std::vector<std::string>& vecOptions,
                              const std::function<void(const std::string&)>& onSelect);
  virtual void setSelectedDropDownItem(const std::string& sName, const std::string& sOption);
  virtual void createVerticalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                                    const std::function<void(int32_t)>& onChange, bool bOptionA,
                                    bool bOptionB);
  virtual void createHorizontalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                                      const std::function<void(int32_t)>& onChange, bool bOptionA,
                                      bool bOptionB);

  // Placement of windows shown in the world (done by the in-world window base).
  virtual void setHostCharacter(uint32_t /*uCharacterId*/, const std::string& /*sBone*/) {}
  virtual void setHostChildShape(uint32_t /*uChildShapeId*/, const std::string& /*sBone*/) {}
  virtual void setHostBody(uint32_t /*uBodyId*/, const Vec3& /*position*/, const Vec3& /*offset*/) {}
  virtual void setWorldPosition(const Vec3& /*position*/, uint16_t /*uWorldId*/) {}
  virtual void setMaxRenderDistance(float /*fDistance*/) {}
  virtual void setFadeRange(float /*fRange*/) {}
  virtual void setRequireLineOfSight(bool /*bRequire*/) {}

  // Widget events handed to the attached interface (nothing without one).
  virtual void onButtonPressed(MyGUI::Widget* pSender);
  virtual void onSliderChanged(MyGUI::ScrollBar* pSender, size_t uPosition);
  virtual void onTextChanged(MyGUI::EditBox* pSender);
  virtual void onTextAccepted(MyGUI::EditBox* pSender);

  // Opens (and shows the interface again) while the player has hidden the interface.
  virtual bool opensWhileHidden() const { return false; }

  // Attaches (only when none is attached) or detaches the driving interface.
  void setGuiInterface(GuiInterface* pGuiInterface);
  GuiInterface* getGuiInterface() const { return m_pGuiInterface; }
  MyGUI::Widget* getMainPanel() const { return m_pMainPanel; }

  // Runs the action on every widget of the name below the root that is of the toolkit type T (by
  // its type name); others are logged. The count of widgets the action ran on.
  size_t bindWidgetOfType(const std::string& sName, const std::string& sTypeName,
                          const std::function<void(MyGUI::Widget*)>& action);
  // The click of every widget of the name goes to onButtonPressed.
  size_t bindButtonsNamed(const std::string& sName);
  void bindButtonPressed(MyGUI::Widget* pWidget);
  // Connects the named buttons, scroll bars and edit boxes of the tree to the four event slots.
  void bindScriptCallbacks(MyGUI::Widget* pWidget);

protected:
  void logUnimplemented(const char* szFile, int iLine, const char* szName) const;
  void logWidgetNotFound(const char* szFile, int iLine, const std::string& sName) const;
  // Every widget of the name below the root, the root included.
  std::vector<MyGUI::Widget*> findWidgetsNamed(const std::string& sName) const;

  MyGUI::Widget* m_pMainPanel = nullptr;
  GuiInterface* m_pGuiInterface = nullptr;
  bool m_bOpenWithoutPanel = false; // the state of a window without a root widget
};
