#pragma once
// The controls page: inverted Y, the aim sensitivity and one binding row per rebindable action
// under category headers in two columns. A binding button opens the capture pop-up, which binds
// the next key, mouse button or wheel step (asking first when the input belongs to another row's
// action). Changed bindings are written to keybinds.json when the page closes. Main thread only.
#include "Boltvale/options/OptionsItems.h"
#include "Boltvale/options/OptionsSubMenuBase.h"
#include "core/input/InputEvent.h"

#include <map>
#include <memory>
#include <string>

namespace MyGUI {
class Widget;
class TextBox;
struct MouseButton;
} // namespace MyGUI

// The overlay that captures one binding slot of one action.
class SetBindingPopup : public BindingCaptureListener {
public:
  static SetBindingPopup* create();
  static void destroy(SetBindingPopup* pPopup);

  void build();
  void registerRow(const std::shared_ptr<OptionsItemBinding>& pRow);
  void show(uint32_t uAction, uint32_t uSlot) override;
  void hide();
  bool isVisible() const;
  void bindKey(const KeyEventData& key);
  void bindMouseButton(int32_t iButton, int32_t iModifiers);
  void bindScroll(int32_t iDelta, int32_t iModifiers);
  // Removes the action's binding number uSlot (keys, then buttons, then wheel slots).
  static void removeBindingAt(uint32_t uAction, uint32_t uSlot);
  void destroyWidgets();

  MyGUI::Widget* getRoot() const { return m_pRoot; }
  uint32_t getAction() const { return m_uAction; }
  uint32_t getSlot() const { return m_uSlot; }
  KeyEventData m_recordedKey{};
  bool m_bChanged = false;

private:
  enum class InputKind { Key, MouseButton, Scroll };
  void bind(InputKind eKind, int32_t iCode, int32_t iModifiers);
  static void applyBinding(InputKind eKind, uint32_t uAction, int32_t iCode, int32_t iModifiers);
  void refreshRow(uint32_t uAction);
  std::string rowLabel(uint32_t uAction) const;
  void onMouseButtonPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton eButton);
  void onMouseWheel(MyGUI::Widget* pSender, int iDelta);

  MyGUI::Widget* m_pRoot = nullptr;
  MyGUI::Widget* m_pNameContainer = nullptr;
  MyGUI::TextBox* m_pActionName = nullptr;
  MyGUI::Widget* m_pLeft = nullptr;
  MyGUI::Widget* m_pRight = nullptr;
  uint32_t m_uAction = 0;
  uint32_t m_uSlot = 0;
  std::map<int32_t, std::shared_ptr<OptionsItemBinding>> m_mapRows;
};

class ControlOptionsMenu : public OptionsSubMenuBase {
public:
  ControlOptionsMenu();
  ~ControlOptionsMenu() override;

  void initialize(MyGUI::Widget* pParent) override;
  void shutdown() override;
  void close() override;
  bool onKeyEvent(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  void restoreDefaults(MyGUI::Widget* pSender) override;
  void applyDefaults();
  // Writes keybinds.json when a binding changed since the last write.
  void saveIfChanged();

  SetBindingPopup* getPopup() const { return m_pPopup.get(); }
  const std::map<int32_t, std::string>& getActionLabels() const { return m_mapActionLabels; }

private:
  std::shared_ptr<OptionsItemBase> createCategoryRow(MyGUI::Widget* pRow, const std::string& sToken);
  std::shared_ptr<OptionsItemOnOff> createInvertYRow(MyGUI::Widget* pRow);
  std::shared_ptr<OptionsItemSlider> createMouseSpeedRow(MyGUI::Widget* pRow);
  std::shared_ptr<OptionsItemBinding> createBindingRow(MyGUI::Widget* pRow, const std::string& sLabel,
                                                       int32_t iAction);
  void addBindingRows(bool bLeft, std::initializer_list<int32_t> actions);

  std::shared_ptr<SetBindingPopup> m_pPopup;
  std::map<int32_t, std::string> m_mapActionLabels;
};
