#pragma once
// The in-game HUD: the crosshair (four arms that spread apart and fade as the equipped tool asks),
// the circular progress of the held removal, the alert line with its display time, up to two interaction
// hint lines under the crosshair (the key of an action as its glyph and what it does to what the player aims
// at, tinting the crosshair amber over what the player can work on), and whether the local player's
// construction candidate may be placed. The logic task writes the removal progress (the local player's
// removal runs there); the HUD takes it over once the frame's tasks have finished (postTick), so what it
// shows is always one whole frame's value. It is not a window: it never opens or closes, takes no key and
// never the mouse. Its widgets come from "Hud/Hud_MainHud.layout" under a root "HUD" that covers the view on
// the "Back" layer; without a GUI (tests, a headless game) only the state is kept. Main thread, but the local
// player's logic task sets the removal progress and the placement flag.
#include "MyGuiCommon/HyperTextLine.h"
#include "gui/GuiBase.h"
#include "visualization/HudCrossHair.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct RaycastResult;

namespace MyGUI {
class TextBox;
class Widget;
} // namespace MyGUI

class HudGui2 : public GuiBase {
public:
  // The crosshair's colour over something the player can use (bytes 255, 208, 70).
  static constexpr float kHighlight[4] = {1.0f, 0.81569f, 0.27451f, 1.0f};
  static constexpr size_t kLineWidgets = 2;

  void initialize() override;
  void shutdown() override;
  bool open() override { return false; }
  bool close() override { return false; }
  bool onMouseMove(const InputEvent&) override { return false; }
  // Crosshair spread, alpha and colour from the local player's tool, then the progress and the
  // alert on the widgets.
  void update(float fDt) override;
  bool hasWidgets() const { return m_pMainPanel != nullptr; }

  void showAlert(const std::string& sText, float fSeconds);
  const std::string& getAlertText() const { return m_sAlertText; }
  // The alert line's widget, null without widgets.
  MyGUI::TextBox* getAlertWidget() const { return m_pAlert; }
  // The alert's time runs out on the window ticks; an alert is shown while it has time left.
  bool isAlertShown() const { return m_fAlertTimeLeft > 0.0f; }
  float getAlertTimeLeft() const { return m_fAlertTimeLeft; }

  void setPlacementValid(bool bValid) { m_bPlacementValid.store(bValid); }
  bool isPlacementValid() const { return m_bPlacementValid.load(); }

  void setRemovalProgress(float fProgress) { m_fPendingRemovalProgress.store(fProgress); }
  float getRemovalProgress() const { return m_fRemovalProgress; }

  // Set by the GUI manager once a frame: while the interface is hidden or an exclusive window is
  // open the player cannot interact through the HUD and its crosshair is gone.
  void setInteractionSuppressed(bool bSuppressed) { m_bInteractionSuppressed = bSuppressed; }
  bool isInteractionSuppressed() const { return m_bInteractionSuppressed; }
  void setCrosshairShown(bool bShown);
  bool isCrosshairShown() const { return m_bCrosshairShown; }
  const HudCrossHair& getCrossHair() const { return m_crossHair; }
  // One hint line of one to five parts for this frame (more are cut); at even positions texts, at
  // odd ones key glyphs.
  void addInteractionText(std::vector<std::string> vecParts);
  // The hints for what the local player aims at (added to this frame's lines), and whether the
  // crosshair shows the highlight: over a body of shapes or a joint the game's rules let the player
  // work on, a part or a lift it may use, a character or harvestable whose script takes it.
  bool addAimedHints(const RaycastResult& target);
  // A line as its parts compose it: texts between "<p>" and "</p>", keys as they are (the bindings'
  // glyph texts, or whatever a script passes).
  static std::string composeLine(const std::vector<std::string>& vecParts);
  // The lines the last update showed (composed), and whether it tinted the crosshair.
  const std::array<std::string, kLineWidgets>& getShownLines() const { return m_arrShownLines; }
  // The hint line widget, null before initialize.
  MyGUI::HyperTextLine* getLine(size_t u) const { return u < kLineWidgets ? m_arrLines[u] : nullptr; }
  bool isHighlighted() const { return m_bHighlight; }
  // The frame of the progress ring the last update chose ("1" to "360"; empty while hidden).
  const std::string& getProgressFrame() const { return m_sProgressFrame; }

  void tick(float fDt) override;
  // The frame's pending progress becomes the shown one, and the pending one 0: a progress not
  // written again in the next frame is gone.
  void postTick() { m_fRemovalProgress = m_fPendingRemovalProgress.exchange(0.0f); }

private:
  std::string m_sAlertText;
  float m_fAlertTimeLeft = 0.0f;
  std::atomic<bool> m_bPlacementValid{false};
  std::atomic<float> m_fPendingRemovalProgress{0.0f};
  float m_fRemovalProgress = 0.0f;
  bool m_bInteractionSuppressed = false;
  bool m_bCrosshairShown = true;
  // Shows the queued lines (two at most, none while suppressed; a key glyph shown already skips
  // its line), then empties the queue.
  void showLines();

  HudCrossHair m_crossHair;
  std::vector<std::vector<std::string>> m_vecLines;
  std::array<std::string, kLineWidgets> m_arrShownLines;
  std::array<MyGUI::HyperTextLine*, kLineWidgets> m_arrLines{};
  bool m_bHighlight = false;
  std::string m_sProgressFrame;
  MyGUI::Widget* m_pCrossHairWidget = nullptr;
  MyGUI::Widget* m_pProgress = nullptr;
  MyGUI::Widget* m_pAlertPanel = nullptr;
  MyGUI::TextBox* m_pAlert = nullptr;
};
