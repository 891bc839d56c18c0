#pragma once
// The windows of challenge mode that its scripts make through bv.gui, and the time text of the
// challenge menus. Main thread only.
#include "gui/GuiBase.h"

#include <string>

// The pop-up a challenge script shows when a level is finished: a dimmed full-screen backdrop with
// the centred "BackPanel" of the challenge data's win layout, whose "Next" and "Reset" buttons
// report their names to the script's button callback. The script fills the texts and decides what
// the buttons do. Exclusive: it stays until the script closes it (Escape and other close requests
// leave it open), it may replace an open pause menu and it opens while the player has hidden the
// interface.
class ChallengeMessageGui : public GuiBase {
public:
  static constexpr const char* kLayout = "$CHALLENGE_DATA/Gui/Layouts/PopUp_ChallengeWin.layout";
  static constexpr float kBackdropAlpha = 0.6f;

  void initialize() override;
  void closeRequested() override {}
  bool canReplaceActiveGui() const override { return true; }
  bool opensWhileHidden() const override { return true; }
};

// A time in seconds as minutes, seconds and milliseconds, "MM:SS:mmm": the milliseconds are cut,
// not rounded, and minutes beyond 99 print all their digits.
std::string formatChallengeTime(double dSeconds);
