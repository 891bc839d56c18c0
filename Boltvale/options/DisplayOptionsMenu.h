/*
 * Keeps the state of a display change on trial: the pair last accepted, the pair to return to, a
 * pending flag and a countdown. onApplyClicked or applyDefaults starts a trial, tick runs it down,
 * and onAcceptYes or revertDisplay ends it. The rows exist between initialize and shutdown, and
 * open brings them in line with the stored settings.
 */
#pragma once
// The display page: field of view, display mode, vehicle camera, resolution, vertical sync, frame
// rate limit, brightness and language. The display mode and resolution change only with "Apply",
// take effect at once through the display options and must be confirmed within 16 seconds, or
// they are put back. Main thread only.
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/options/OptionsSubMenuBase.h"

#include <MyGUI_Any.h>
#include <map>
#include <string>
#include <vector>

class OptionsItemDropDown;
namespace MyGUI {
class TextBox;
}

struct FrameRateLimit {
  // Serves as both the item's text and the key it is selected by.
  const char* szText;
  // Frames per second; 0 goes with "Disabled".
  float fValue;
};
extern const std::vector<FrameRateLimit> g_vecFrameRateLimits;

class DisplayOptionsMenu : public OptionsSubMenuBase {
public:
  DisplayOptionsMenu();
  ~DisplayOptionsMenu() override;

  void initialize(MyGUI::Widget* pParent) override;
  void shutdown() override;
  void open() override;
  void close() override;
  void tick(float fDt) override;
  // True while a display change awaits its answer, whatever the key; the event is not examined.
  bool onKeyEvent(const InputEvent& /*event*/) override { return m_bAcceptPending; }
  void restoreDefaults(MyGUI::Widget* pSender) override;
  void onScrolled() override;

  void applyDefaults();
  void updateApplyButton();
  void onApplyClicked(MyGUI::Widget* pSender);
  void onAcceptYes(MyGUI::Widget* pSender);
  void revertDisplay(MyGUI::Widget* pSender);

  bool isAcceptPending() const { return m_bAcceptPending; }
  float getAcceptCountdown() const { return m_fAcceptCountdown; }
  const std::vector<std::string>& getLanguages() const { return m_vecLanguages; }
  // The row getters lend a pointer without ownership. It is null before initialize and after
  // shutdown.
  OptionsItemDropDown* getDisplayModeRow() const { return m_pDisplayModeRow.get(); }
  OptionsItemDropDown* getResolutionRow() const { return m_pResolutionRow.get(); }
  OptionsItemDropDown* getFrameRateRow() const { return m_pFrameRateRow.get(); }
  OptionsItemDropDown* getLanguageRow() const { return m_pLanguageRow.get(); }
  MyGUI::Widget* getApplyButton() const { return m_pApplyButton; }
  MyGUI::Widget* getAcceptOverlay() const { return m_pAcceptOverlay; }

private:
  void createAcceptOverlay();
  void selectStoredValues();
  void onDisplaySelectionChanged(const std::string& sKey, const MyGUI::Any& value);
  void onVehicleCameraModeChanged(const std::string& sKey, const MyGUI::Any& value);
  void onLanguageChanged(const std::string& sKey, const MyGUI::Any& value);
  void onFrameRateChanged(const std::string& sKey, const MyGUI::Any& value);
  std::shared_ptr<OptionsItemDropDown> makeDropDown(const char* szLabel,
                                                    void (DisplayOptionsMenu::*handler)(const std::string&,
                                                                                        const MyGUI::Any&));

  std::vector<std::string> m_vecFovTexts;
  // Filled once by the constructor; an item's value is its position here, so the order must not
  // change while the rows exist.
  std::vector<std::string> m_vecLanguages;
  std::map<std::string, std::string> m_mapResolutionLabels;
  MyGUI::Widget* m_pApplyButton = nullptr;
  // Created and destroyed by this class, unlike the Apply button, which is looked up in the page.
  // The message box is a child of the overlay and goes with it.
  MyGUI::Widget* m_pAcceptOverlay = nullptr;
  MyGUI::TextBox* m_pAcceptMessage = nullptr;
  std::shared_ptr<OptionsItemDropDown> m_pDisplayModeRow, m_pVehicleCameraModeRow, m_pResolutionRow,
      m_pLanguageRow, m_pFrameRateRow;
  bool m_bAcceptPending = false;
  float m_fAcceptCountdown = 0.0f;
  // Compared with the selections to enable Apply. The initial mode 0 matches no DisplayMode, and
  // open sets both values before they are used; -1 means there were no display options.
  int32_t m_iAcceptedResolution = 0;
  DisplayMode m_eAcceptedDisplayMode = DisplayMode(0);
  // Meaningful only during a trial; written when it starts and read by revertDisplay.
  int32_t m_iPreviousResolution = 0;
  DisplayMode m_ePreviousDisplayMode = DisplayMode(0);
};
