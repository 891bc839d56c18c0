#pragma once
// The in-game HUD: the alert line with its display time, whether the local player's construction
// candidate may be placed, and the removal progress of the held target. The logic task writes the
// removal progress (the local player's removal runs there); the HUD takes it over once the frame's
// tasks have finished (postTick), so what it shows is always one whole frame's value.
// So far the least of it: its state, no widgets. Main thread, but the local player's logic task
// sets the removal progress and the placement flag.
#include <atomic>
#include <string>

class HudGui2 {
public:
  void showAlert(const std::string& sText, float fSeconds);
  const std::string& getAlertText() const { return m_sAlertText; }
  // The alert's time runs out on the window ticks; an alert is shown while it has time left.
  bool isAlertShown() const { return m_fAlertTimeLeft > 0.0f; }

  void setPlacementValid(bool bValid) { m_bPlacementValid.store(bValid); }
  bool isPlacementValid() const { return m_bPlacementValid.load(); }

  void setRemovalProgress(float fProgress) { m_fPendingRemovalProgress.store(fProgress); }
  float getRemovalProgress() const { return m_fRemovalProgress; }

  // Set by the GUI manager once a frame: while the interface is hidden or an exclusive window is
  // open the player cannot interact through the HUD and its crosshair is gone.
  void setInteractionSuppressed(bool bSuppressed) { m_bInteractionSuppressed = bSuppressed; }
  bool isInteractionSuppressed() const { return m_bInteractionSuppressed; }
  void setCrosshairShown(bool bShown) { m_bCrosshairShown = bShown; }
  bool isCrosshairShown() const { return m_bCrosshairShown; }

  void tick(float fDt);
  void postTick() { m_fRemovalProgress = m_fPendingRemovalProgress.load(); }

private:
  std::string m_sAlertText;
  float m_fAlertTimeLeft = 0.0f;
  std::atomic<bool> m_bPlacementValid{false};
  std::atomic<float> m_fPendingRemovalProgress{0.0f};
  float m_fRemovalProgress = 0.0f;
  bool m_bInteractionSuppressed = false;
  bool m_bCrosshairShown = true;
};
