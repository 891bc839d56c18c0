#pragma once
// The heads-up strip of challenge mode: a panel centred at the top of the screen whose texts the
// challenge game's script sets through its GuiInterface. Main thread only.
#include "gui/GuiBase.h"

#include <string>

// Overlapped: shown while open and not hidden, never closed by Escape or other close requests. It
// remembers only whether the script showed its "Time" widget, so that a rebuild keeps that choice
// (the script's other widget commands are replayed by its interface).
class ChallengeHUDGui : public GuiBase {
public:
  static constexpr const char* kLayout = "$CHALLENGE_DATA/Gui/Layouts/Hud_ChallengeHud.layout";

  void initialize() override;
  bool open() override;
  bool close() override;
  bool isActive() const override { return m_bOpen; }
  void closeRequested() override {}
  bool isOverlapped() const override { return true; }
  void setHidden(bool bHidden) override;
  // "Time" remembers its visibility; every name shows or hides its widgets.
  void setVisible(const std::string& sName, bool bVisible) override;

  bool isTimeVisible() const { return m_bTimeVisible; }

private:
  bool m_bHidden = false;
  bool m_bOpen = false;
  bool m_bTimeVisible = false;
};
