// The GUI key actions of the in-game GUI manager and its rule for the exclusive window: HideGui
// hides and shows the interface, Chat opens the chat unless a window is open or the interface is
// hidden, a window that opens while hidden shows the interface again, Cancel and the handbook
// name windows that are not there.
#include "Boltvale/InGameGuiManager.h"
#include "Boltvale/KeyBindings.h"

#include <gtest/gtest.h>

namespace {

struct ProbeGui : GuiBase {
  bool opensWhileHidden() const override { return bWhileHidden; }
  bool open() override {
    ++iOpened;
    return bOpens && GuiBase::open();
  }
  bool bWhileHidden = false;
  bool bOpens = true;
  int iOpened = 0;
};

TEST(GuiActionsTest, TheActionsFollowTheHideFlagAndTheExclusiveWindow) {
  InGameGuiManager guis;
  ProbeGui hiddenOpener;
  hiddenOpener.bWhileHidden = true;
  ProbeGui refusing;
  refusing.bOpens = false;
  enum class Do { Action, Open, CloseExclusive };
  struct Row {
    const char* szName;
    Do eDo;
    int iAction;
    GuiBase* pGui;
    bool bTaken, bHidden;
    const GuiBase* pExclusive;
  };
  GuiBase* const pChat = &guis.getChatGui();
  const Row rows[] = {
      {"an action that is no GUI's", Do::Action, KeyBindings::kActionAttack, nullptr, false, false, nullptr},
      {"Cancel: no pause menu yet", Do::Action, KeyBindings::kActionCancel, nullptr, false, false, nullptr},
      {"Handbook: none yet", Do::Action, KeyBindings::kActionHandbook, nullptr, false, false, nullptr},
      {"a window that does not open", Do::Open, 0, &refusing, false, false, nullptr},
      {"hide", Do::Action, KeyBindings::kActionHideGui, nullptr, true, true, nullptr},
      {"Chat while hidden", Do::Action, KeyBindings::kActionChat, nullptr, false, true, nullptr},
      {"show", Do::Action, KeyBindings::kActionHideGui, nullptr, true, false, nullptr},
      {"Chat", Do::Action, KeyBindings::kActionChat, nullptr, true, false, pChat},
      {"no second exclusive window", Do::Open, 0, &hiddenOpener, false, false, pChat},
      {"hide with the chat open", Do::Action, KeyBindings::kActionHideGui, nullptr, true, true, pChat},
      {"the chat closes", Do::CloseExclusive, 0, nullptr, false, true, nullptr},
      {"a window that opens while hidden shows the interface", Do::Open, 0, &hiddenOpener, true, false,
       &hiddenOpener},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    bool bTaken = false;
    switch (row.eDo) {
    case Do::Action:
      bTaken = guis.handleAction(row.iAction);
      break;
    case Do::Open:
      bTaken = guis.openGui(row.pGui);
      break;
    case Do::CloseExclusive:
      guis.getExclusiveGui()->close();
      guis.setExclusiveGui(nullptr);
      break;
    }
    EXPECT_EQ(bTaken, row.bTaken);
    EXPECT_EQ(guis.isHiddenByPlayer(), row.bHidden);
    EXPECT_EQ(guis.getExclusiveGui(), row.pExclusive);
  }
  EXPECT_TRUE(guis.getChatGui().isOpen() == false);
  EXPECT_EQ(hiddenOpener.iOpened, 1) << "never asked while the chat was open";
  EXPECT_EQ(refusing.iOpened, 1);
  // Nothing opens once the manager is shut down.
  guis.setExclusiveGui(nullptr);
  guis.shutdown();
  EXPECT_FALSE(guis.handleAction(KeyBindings::kActionChat));
  EXPECT_EQ(guis.getExclusiveGui(), nullptr);
}

} // namespace
