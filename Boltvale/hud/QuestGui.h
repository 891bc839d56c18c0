#pragma once
// The quest tracker a game script makes (bv.gui.createQuestTrackerGui) and fills through its
// GuiInterface (trackQuest, untrackQuest): a HUD overlay of at most one main quest and one side
// quest, each a panel with its icon, title and up to four task rows, a row's counter and check
// mark shown when the task has them. A completed task is dimmed. The main quest's panel stands
// above the side quest's; a lone side quest moves to the top. Overlapped: it takes no input.
// Main thread only.
#include "gui/GuiBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}
namespace MyGUI {
class EditBox;
class ImageBox;
class TextBox;
class Widget;
} // namespace MyGUI

// One task as a script gives it.
struct QuestTaskInfo {
  std::string sName = "DefaultTask";
  std::string sText = "No text";
  int32_t iCount = 0, iTarget = 0;
  bool bHasCount = false;
  bool bComplete = false;
  bool bHasComplete = false;
  bool isCompleted() const { return bHasComplete && bComplete; }
};

class QuestGui : public GuiBase {
public:
  static constexpr const char* kLayout = "$GAME_DATA/Gui/Layouts/Hud/Hud_QuestHud.layout";
  static constexpr const char* kTaskLayout = "$GAME_DATA/Gui/Layouts/Hud/Hud_QuestTask.layout";
  static constexpr size_t kMaxTasks = 4;

  QuestGui();
  ~QuestGui() override;

  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  bool isActive() const override { return m_bOpen; }
  bool isOverlapped() const override { return true; }
  void setHidden(bool bHidden) override;

  // Shows the quest in the main or the side slot, replacing what it showed there; more than four
  // tasks are cut to four (a warning says so).
  void trackQuest(const std::string& sQuest, const std::string& sTitle, const std::string& sIcon, bool bMain,
                  std::vector<QuestTaskInfo> vecTasks);
  // Takes down every panel of that quest and lays the slots out again.
  void untrackQuest(const std::string& sQuest);

  // One task from a script's element: null and objects without "text" show "No text" (logged);
  // anything else but an object is an empty row (logged as an error); a counted task (count and
  // target) is complete when its count reached its target, whatever its "complete" says.
  static QuestTaskInfo readQuestTask(const Json::Value& value);
  // The row's caption: the counter in its colour (white when done, pale yellow before), then the
  // task's text in white.
  static std::string taskCaption(const QuestTaskInfo& task);

  // The quest a slot shows (0 main, 1 side); empty when none.
  std::string getTrackedQuest(size_t uSlot) const;
  size_t getTaskCount(size_t uSlot) const;
  MyGUI::Widget* getSubPanel(size_t uSlot) const { return m_arrSlots[uSlot].pSubPanel; }

private:
  struct Panel;
  struct Slot {
    std::unique_ptr<Panel> pPanel;
    MyGUI::Widget* pSubPanel = nullptr;
    int iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
  };
  void destroyPanel(Slot& slot);
  void layoutRows(Panel& panel) const;
  void layoutSlots();
  int rowHeight(const MyGUI::EditBox* pText) const;

  std::array<Slot, 2> m_arrSlots;
  std::vector<MyGUI::Widget*> m_vecLayout;
  bool m_bOpen = false, m_bHidden = false;
};
