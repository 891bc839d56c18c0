#pragma once
// The rows of the option pages: each loads its own small layout into a host widget the page hands
// it, shows a label (a language tag or plain text) and edits one setting, writing the change into
// the game settings or handing it to the page's callback. Kinds: a label, the two binding slots of
// one action, a drop-down, an on/off pair and a slider over a number range or a list of texts.
// Rows hold plain pointers to their widgets, which belong to the page. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <MyGUI_Any.h>

class DropDown;
class RadioButtonSet;
namespace MyGUI {
class Widget;
class Button;
class ScrollBar;
class TextBox;
} // namespace MyGUI

class OptionsItemBase {
public:
  OptionsItemBase(MyGUI::Widget* pHost, const std::string& sLabel);
  virtual ~OptionsItemBase();
  OptionsItemBase(const OptionsItemBase&) = delete;
  OptionsItemBase& operator=(const OptionsItemBase&) = delete;

  // Brings the widgets in line with the current value.
  virtual void refresh() {}
  MyGUI::Widget* getHost() const { return m_pHost; }
  std::string getName() const;
  // Passes a wheel step over a row widget on to the host, so that the page scrolls.
  void onWheel(MyGUI::Widget* pSender, int iDelta);

protected:
  OptionsItemBase(MyGUI::Widget* pHost, const std::string& sLabel, const char* szLayout);

  MyGUI::Widget* m_pHost = nullptr;
  MyGUI::TextBox* m_pName = nullptr;
};

// What the binding rows ask of the controls page: capture a new input for a slot.
class BindingCaptureListener {
public:
  virtual ~BindingCaptureListener() = default;
  virtual void show(uint32_t uAction, uint32_t uSlot) = 0;
};

class OptionsItemBinding : public OptionsItemBase {
public:
  OptionsItemBinding(MyGUI::Widget* pHost, const std::string& sLabel, int32_t iAction,
                     std::weak_ptr<BindingCaptureListener> pListener);
  void refresh() override;
  int32_t getAction() const { return m_iAction; }
  MyGUI::Button* getSlot(size_t u) const { return u < m_vecSlots.size() ? m_vecSlots[u] : nullptr; }

private:
  void onSlotClicked(MyGUI::Widget* pSender);

  int32_t m_iAction;
  std::weak_ptr<BindingCaptureListener> m_pListener;
  std::vector<MyGUI::Button*> m_vecSlots;
};

class OptionsItemDropDown : public OptionsItemBase {
public:
  using Callback = std::function<void(const std::string& sKey, const MyGUI::Any& value)>;

  OptionsItemDropDown(MyGUI::Widget* pHost, const std::string& sLabel, const std::string& sKey,
                      Callback onChanged);
  ~OptionsItemDropDown() override;
  void addItem(const std::string& sText, const MyGUI::Any& value, const std::string& sAdditional);
  // Shows the entry without calling the callback.
  void selectItem(const std::string& sText);
  void collapse();
  const std::string& getCurrentText() const { return m_sCurrent; }
  DropDown* getDropDown() const { return m_pDropDown.get(); }
  // The value of the shown entry; null when none is shown.
  const MyGUI::Any* getSelectedValue() const;

private:
  void onSelected(const std::string& sText);

  std::string m_sKey;
  size_t m_uVisibleCount = 5;
  std::shared_ptr<DropDown> m_pDropDown;
  std::string m_sCurrent;
  Callback m_onChanged;
};

class OptionsItemOnOff : public OptionsItemBase {
public:
  using Callback = std::function<void(const std::string& sKey, bool bOn)>;

  OptionsItemOnOff(MyGUI::Widget* pHost, const std::string& sLabel, const std::string& sKey,
                   Callback onChanged = nullptr);
  ~OptionsItemOnOff() override;
  void refresh() override;
  MyGUI::Button* getButton(size_t u) const { return u < m_vecButtons.size() ? m_vecButtons[u] : nullptr; }

private:
  void onSelected(MyGUI::Button* pButton);

  std::string m_sKey;
  std::vector<MyGUI::Button*> m_vecButtons;
  std::shared_ptr<RadioButtonSet> m_pRadio;
  Callback m_onChanged;
};

class OptionsItemSlider : public OptionsItemBase {
public:
  using NumberCallback = std::function<void(float)>;
  using IndexCallback = std::function<void(uint64_t)>;

  // A number from minimum to maximum in uSteps positions.
  OptionsItemSlider(MyGUI::Widget* pHost, const std::string& sLabel, const std::string& sKey, float fMinimum,
                    float fMaximum, uint64_t uSteps, NumberCallback onNumber);
  // One position per text; the stored value is the index.
  OptionsItemSlider(MyGUI::Widget* pHost, const std::string& sLabel, const std::string& sKey,
                    std::vector<std::string> vecTexts, IndexCallback onIndex);
  void refresh() override;
  MyGUI::ScrollBar* getSlider() const { return m_pSlider; }
  MyGUI::TextBox* getValueText() const { return m_pValue; }
  // The number a position stands for in range mode.
  float valueAt(size_t uPosition) const;

private:
  void hook();
  void onPosition(MyGUI::ScrollBar* pSender, size_t uPosition);
  void showNumber(float fValue);

  MyGUI::ScrollBar* m_pSlider = nullptr;
  MyGUI::TextBox* m_pValue = nullptr;
  std::string m_sKey;
  bool m_bRange = true;
  float m_fMinimum = 0.0f;
  float m_fMaximum = 1.0f;
  uint64_t m_uSteps = 2;
  NumberCallback m_onNumber;
  std::vector<std::string> m_vecSettingsTexts;
  IndexCallback m_onIndex;
};
