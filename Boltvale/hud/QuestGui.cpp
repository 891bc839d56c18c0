/*
 * Shows up to two tracked quests, one per slot, as stacked panels with task rows. trackQuest
 * replaces a slot's panel, binds the widgets of a freshly loaded task layout, fills the rows and
 * then stacks the slots; untrackQuest removes panels and stacks again. Rows must have their
 * captions before anything is measured, because both the row positions and the panel heights come
 * from the rendered text height. Without widgets the quest data is still kept, so the query
 * methods answer all the same.
 */
#include "Boltvale/hud/QuestGui.h"

#include "core/Log.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <json/json.h>

#include <algorithm>

// The state of one shown quest. The widget pointers do not own anything: MyGUI holds the widgets,
// and vecLayout lists the ones destroyPanel has to destroy. A pointer is null when the layout
// lacks the widget or no GUI was there to load it.
struct QuestGui::Panel {
  struct Row {
    MyGUI::ImageBox* pCheck = nullptr;
    MyGUI::EditBox* pText = nullptr;
    QuestTaskInfo task;
  };
  std::string sQuest;
  std::vector<Row> vecRows;
  MyGUI::ImageBox* pIcon = nullptr;
  MyGUI::TextBox* pTitle = nullptr;
  MyGUI::Widget* pTitleLine = nullptr;
  MyGUI::Widget* pParent = nullptr;
  std::vector<MyGUI::Widget*> vecLayout;
};

namespace {

// Finds a widget by name and type. A missing widget and one of the wrong type are both logged and
// give null, so callers test the result.
template <typename T> T* typed(MyGUI::Widget* pRoot, const std::string& sName) {
  MyGUI::Widget* pWidget = pRoot != nullptr ? pRoot->findWidget(sName) : nullptr;
  T* pTyped = pWidget != nullptr ? pWidget->castType<T>(false) : nullptr;
  if (pTyped == nullptr) RW_LOG_ERROR("Widget '", sName, "' not found or not a ", T::getClassTypeName());
  return pTyped;
}

// The layout area's height times a factor, in single precision and cut toward zero.
int share(float fFactor) {
  // Without a GUI manager the height is 0 and so are all distances. At a height of 900, a factor
  // of 0.013888889 gives 12.5, cut to 12.
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 0.0f;
  return int(fHeight * fFactor);
}

void logScript(const std::string& sText) { RW_LOG(UTILS::LogFlag::Lua, sText); }

} // namespace

QuestGui::QuestGui() = default;

QuestGui::~QuestGui() = default;

QuestTaskInfo QuestGui::readQuestTask(const Json::Value& value) {
  QuestTaskInfo task;
  if (value.isNull()) {
    logScript("Quest task without member 'text'");
    return task;
  }
  if (!value.isObject()) {
    RW_LOG_ERROR("Quest task not valid.");
    task.sText.clear();
    return task;
  }
  if (!value.isMember("text")) logScript("Quest task without member 'text'");
  task.sName = value.get("name", "DefaultTask").asString();
  task.sText = value.get("text", "No text").asString();
  if (value.isMember("complete")) {
    const Json::Value& complete = value["complete"];
    // A string is handled apart because jsoncpp's asBool throws on one. Any non-empty string
    // counts as done, even "false"; numbers count as done when they are not zero.
    task.bComplete = complete.isString() ? !complete.asString().empty() : complete.asBool();
    task.bHasComplete = true;
  }
  if (value.isMember("count") && value.isMember("target")) {
    if (value.isMember("complete")) logScript("Quest task ignored 'text'");
    task.iCount = value.get("count", -1).asInt();
    task.iTarget = value.get("target", -1).asInt();
    task.bHasCount = true;
    // Runs after "complete" was read, so the counter wins: 2 of 5 is open even with "complete"
    // true, and 5 of 5 is done even with it false.
    task.bComplete = task.iCount == task.iTarget;
    task.bHasComplete = true;
  }
  return task;
}

// MyGUI reads "#" and six hex digits as a colour change. An open task "Find wood" at 2 of 5 gives
// "#FFFFC02/5 #FFFFFFFind wood": exactly six digits are taken, so the counter and text that follow
// are shown.
std::string QuestGui::taskCaption(const QuestTaskInfo& task) {
  std::string sPrefix;
  if (task.bHasCount)
    sPrefix = std::string(task.isCompleted() ? "#FFFFFF" : "#FFFFC0") + std::to_string(task.iCount) + "/" +
              std::to_string(task.iTarget) + " ";
  return sPrefix + "#FFFFFF" + task.sText;
}

void QuestGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back", "QuestHUD");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  m_vecLayout = gui.loadLayout(kLayout, m_pMainPanel);
  for (size_t u = 0; u < m_arrSlots.size(); ++u) {
    Slot& slot = m_arrSlots[u];
    // Slot 0 uses "SubPanel1" and slot 1 uses "SubPanel2".
    slot.pSubPanel = m_pMainPanel->findWidget("SubPanel" + std::to_string(u + 1));
    if (slot.pSubPanel == nullptr) logWidgetNotFound(__FILE__, __LINE__, "SubPanel" + std::to_string(u + 1));
    // A quest tracked before the sub panels existed has data but no widgets. It is dropped here
    // and shows only after another trackQuest.
    destroyPanel(slot);
    if (slot.pSubPanel != nullptr) {
      // Remembers the layout's own rectangle, since layoutSlots overwrites the position and height
      // later.
      const MyGUI::IntCoord c = slot.pSubPanel->getCoord();
      slot.iLeft = c.left, slot.iTop = c.top, slot.iWidth = c.width, slot.iHeight = c.height;
    }
  }
  m_pMainPanel->setCoord(0, 0, int(gui.getViewWidth()), int(gui.getViewHeight()));
  // An open or setHidden call made before the panel existed takes effect here.
  m_pMainPanel->setVisible(m_bOpen && !m_bHidden);
}

void QuestGui::destroyPanel(Slot& slot) {
  if (!slot.pPanel) return;
  // The widget list lives inside the panel, so the widgets are destroyed before the panel is
  // released.
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->destroyWidgets(slot.pPanel->vecLayout);
  slot.pPanel.reset();
}

void QuestGui::shutdown() {
  for (Slot& slot : m_arrSlots) {
    // Done while the sub panels still exist, as the task widgets are their children.
    destroyPanel(slot);
    slot.pSubPanel = nullptr;
  }
  m_vecLayout.clear();
  GuiBase::shutdown();
}

bool QuestGui::open() {
  m_bOpen = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(!m_bHidden);
  return true;
}

bool QuestGui::close() {
  m_bOpen = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  return true;
}

void QuestGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(m_bOpen && !m_bHidden);
}

std::string QuestGui::getTrackedQuest(size_t uSlot) const {
  return uSlot < m_arrSlots.size() && m_arrSlots[uSlot].pPanel ? m_arrSlots[uSlot].pPanel->sQuest
                                                               : std::string();
}

size_t QuestGui::getTaskCount(size_t uSlot) const {
  return uSlot < m_arrSlots.size() && m_arrSlots[uSlot].pPanel ? m_arrSlots[uSlot].pPanel->vecRows.size() : 0;
}

void QuestGui::trackQuest(const std::string& sQuest, const std::string& sTitle, const std::string& sIcon,
                          bool bMain, std::vector<QuestTaskInfo> vecTasks) {
  Slot& slot = m_arrSlots[bMain ? 0 : 1];
  // Back to the layout's rectangle before the task layout is loaded into it, undoing the size
  // layoutSlots gave it for the previous quest.
  if (slot.pSubPanel != nullptr) slot.pSubPanel->setCoord(slot.iLeft, slot.iTop, slot.iWidth, slot.iHeight);
  // The old widgets go first: the new ones carry the same names under the same sub panel, and a
  // lookup by name could find the old ones.
  destroyPanel(slot);
  if (vecTasks.size() > kMaxTasks) {
    RW_LOG_WARNING("Max number of quest tasks is ", kMaxTasks);
    // The vector was passed by value, so the cut does not reach the caller's list.
    vecTasks.resize(kMaxTasks);
  }
  auto pPanel = std::make_unique<Panel>();
  pPanel->sQuest = sQuest;
  pPanel->pParent = slot.pSubPanel;
  if (slot.pSubPanel != nullptr && g_rigworkGuiSystemManager != nullptr) {
    pPanel->vecLayout = g_rigworkGuiSystemManager->loadLayout(kTaskLayout, slot.pSubPanel);
    if ((pPanel->pTitle = typed<MyGUI::TextBox>(slot.pSubPanel, "Title")))
      pPanel->pTitle->setCaptionWithReplacing(sTitle);
    if ((pPanel->pIcon = typed<MyGUI::ImageBox>(slot.pSubPanel, "QuestIcon")))
      pPanel->pIcon->setImageTexture(sIcon);
    pPanel->pTitleLine = typed<MyGUI::ImageBox>(slot.pSubPanel, "TitleLine");
    // All task widgets start hidden; the loop below shows only the rows in use.
    if (MyGUI::Widget* pTasks = slot.pSubPanel->findWidget("Tasks"))
      for (size_t u = 0; u < pTasks->getChildCount(); ++u)
        pTasks->getChildAt(u)->setVisible(false);
    for (size_t u = 0; u < vecTasks.size(); ++u) {
      Panel::Row row;
      row.pText = typed<MyGUI::EditBox>(slot.pSubPanel, "TaskText" + std::to_string(u + 1));
      row.pCheck = typed<MyGUI::ImageBox>(slot.pSubPanel, "TaskCheckbox" + std::to_string(u + 1));
      if (row.pText != nullptr) row.pText->setVisible(true);
      if (row.pCheck != nullptr) row.pCheck->setVisible(vecTasks[u].bHasComplete);
      row.task = vecTasks[u];
      pPanel->vecRows.push_back(row);
    }
  } else {
    // Rows without widgets keep getTrackedQuest and getTaskCount correct when there is no GUI.
    for (const QuestTaskInfo& task : vecTasks)
      pPanel->vecRows.push_back({nullptr, nullptr, task});
  }
  // Sets the captions that layoutSlots measures. The panel must also be in its slot by then,
  // because layoutSlots skips a slot without one.
  layoutRows(*pPanel);
  slot.pPanel = std::move(pPanel);
  layoutSlots();
}

void QuestGui::untrackQuest(const std::string& sQuest) {
  for (Slot& slot : m_arrSlots)
    if (slot.pPanel && slot.pPanel->sQuest == sQuest) destroyPanel(slot);
  layoutSlots();
}

int QuestGui::rowHeight(const MyGUI::EditBox* pText) const {
  if (pText == nullptr) return 1;
  const int iFont = pText->getFontHeight();
  // Keeps a row between one and four font heights, plus one pixel. With a font height of 20, an
  // empty text gives 21, a text height of 61 gives 61, and 121 is held at 81.
  return std::clamp(pText->getTextSize().height - 1, iFont, 4 * iFont) + 1;
}

void QuestGui::layoutRows(Panel& panel) const {
  const int iGap = share(0.013888889f);
  int y = 0;
  for (Panel::Row& row : panel.vecRows) {
    const bool bCompleted = row.task.isCompleted();
    if (row.pText != nullptr) {
      row.pText->setAlpha(bCompleted ? 0.5f : 1.0f);
      row.pText->setTextShadow(!bCompleted);
      row.pText->setCaptionWithReplacing(taskCaption(row.task));
    }
    if (row.pCheck != nullptr && row.task.bHasComplete)
      row.pCheck->setImageTexture(row.task.bComplete ? "icon_checkmark_active.png"
                                                     : "icon_checkmark_default.png");
    if (row.pText == nullptr || row.pCheck == nullptr) continue;
    const int h = rowHeight(row.pText);
    // The text starts after the check mark, or in its place when the task has none: a mark at 10
    // that is 20 wide with a gap of 12 puts the text at 42, otherwise at 10.
    const int x =
        row.task.bHasComplete ? row.pCheck->getLeft() + row.pCheck->getWidth() + iGap : row.pCheck->getLeft();
    row.pText->setCoord(x, y, row.pText->getWidth(), h);
    row.pCheck->setPosition(row.pCheck->getLeft(), y);
    y += h + iGap;
  }
}

void QuestGui::layoutSlots() {
  const int iSpacing = share(0.027777778f), iHeader = share(0.055555556f), iGap = share(0.013888889f);
  int y = 0;
  for (Slot& slot : m_arrSlots) {
    // An empty slot does not advance y, which is how a lone side quest ends up at the top.
    if (!slot.pPanel || slot.pSubPanel == nullptr) continue;
    const int w = slot.pSubPanel->getWidth();
    // With a header of 60, a gap of 15 and two rows of 21, the panel is 60 + 2 * 36 = 132 high;
    // with a spacing of 30 the next one starts at 162.
    int iTotal = iHeader;
    for (const Panel::Row& row : slot.pPanel->vecRows)
      iTotal += rowHeight(row.pText) + iGap;
    slot.pSubPanel->setCoord(0, y, w, iTotal);
    // MyGUI clips children to their parent, so the inner containers grow with the panel or the
    // lower rows would be cut off.
    for (const char* szName : {"QuestTask", "Tasks"})
      if (MyGUI::Widget* p = slot.pSubPanel->findWidget(szName)) p->setSize(w, iTotal);
    y += iTotal + iSpacing;
  }
}
