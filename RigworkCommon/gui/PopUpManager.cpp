#include "gui/PopUpManager.h"

#include "core/Assert.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

PopUpManager* g_rigworkPopUpManager = nullptr;

namespace {
constexpr size_t kLargeTextLength = 150;
}

struct PopUpManager::Widgets {
  std::vector<MyGUI::Widget*> vecRoots;
};

PopUpManager::PopUpManager() {
  if (g_rigworkPopUpManager != nullptr) RW_ASSERT_TEXT("g_rigworkPopUpManager == nullptr");
  g_rigworkPopUpManager = this;
}

PopUpManager::~PopUpManager() {
  destroyWidgets();
  RW_ASSERT(g_rigworkPopUpManager == this);
  if (g_rigworkPopUpManager == this) g_rigworkPopUpManager = nullptr;
}

void PopUpManager::postMessage(const std::string& sTitle, const std::string& sText, bool bForceLarge,
                               Action closing) {
  Message message;
  message.sTitle = sTitle;
  message.sText = sText;
  message.bLarge = bForceLarge || sText.size() > kLargeTextLength;
  message.closing = std::move(closing);
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(message));
}

void PopUpManager::postQuestion(const std::string& sTitle, const std::string& sText, Action yes, Action no) {
  Message message;
  message.sTitle = sTitle;
  message.sText = sText;
  message.first = std::move(yes);
  message.second = no ? std::move(no) : Action([] {});
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(message));
}

size_t PopUpManager::getQueuedCount() const {
  std::lock_guard lock(m_mutex);
  return m_queue.size();
}

void PopUpManager::showNext() {
  if (m_bShowing) return;
  {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) return;
    m_shown = std::move(m_queue.front());
    m_queue.pop_front();
  }
  m_bShowing = true;
  m_eFocus = Focus::FirstAnswer;
  buildWidgets();
}

void PopUpManager::update() { showNext(); }

void PopUpManager::finishShown(const Action& answer) {
  if (!m_bShowing) return;
  // The answer may post the next message; take the shown one down first.
  Message finished = std::move(m_shown);
  m_shown = Message{};
  m_bShowing = false;
  m_eFocus = Focus::None;
  destroyWidgets();
  if (answer) answer();
  if (finished.closing) finished.closing();
}

void PopUpManager::answerFirst() {
  if (!m_bShowing) return;
  Action answer = m_shown.first;
  finishShown(answer);
}

void PopUpManager::answerSecond() {
  if (!m_bShowing) return;
  Action answer = m_shown.second;
  finishShown(answer);
}

void PopUpManager::closeCurrent() { finishShown(nullptr); }

void PopUpManager::clear() {
  {
    std::lock_guard lock(m_mutex);
    m_queue.clear();
  }
  m_bShowing = false;
  m_shown = Message{};
  m_eFocus = Focus::None;
  destroyWidgets();
}

void PopUpManager::destroyWidgets() {
  if (m_pWidgets == nullptr) return;
  if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isCreated())
    g_rigworkGuiSystemManager->destroyWidgets(m_pWidgets->vecRoots);
  delete m_pWidgets;
  m_pWidgets = nullptr;
}

void PopUpManager::rebuild() {
  destroyWidgets();
  if (m_bShowing) buildWidgets();
}

void PopUpManager::buildWidgets() {
  destroyWidgets();
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (pGui == nullptr) return;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const int iWidth = m_shown.bLarge ? 720 : 480;
  const int iHeight = m_shown.bLarge ? 360 : 200;
  m_pWidgets = new Widgets;
  MyGUI::Widget* pPanel = pGui->createWidget<MyGUI::Widget>(
      "PanelSkin", MyGUI::IntCoord((view.width - iWidth) / 2, (view.height - iHeight) / 2, iWidth, iHeight),
      MyGUI::Align::Center, "Popup");
  m_pWidgets->vecRoots.push_back(pPanel);
  auto* pTitle = pPanel->createWidget<MyGUI::TextBox>("TextSkin", MyGUI::IntCoord(16, 8, iWidth - 32, 32),
                                                      MyGUI::Align::Default, "PopUpTitle");
  // A title is a table key ("ERROR_MESSAGE") or a text that may hold tags.
  pTitle->setCaption(g_rigworkGuiSystemManager->localiseKey(m_shown.sTitle));
  auto* pText = pPanel->createWidget<MyGUI::TextBox>(
      "TextSkin", MyGUI::IntCoord(16, 48, iWidth - 32, iHeight - 110), MyGUI::Align::Default, "PopUpText");
  pText->setCaption(g_rigworkGuiSystemManager->localise(m_shown.sText));
  auto* pOk = pPanel->createWidget<MyGUI::Button>("ButtonSkin", MyGUI::IntCoord(16, iHeight - 52, 140, 36),
                                                  MyGUI::Align::Default, "PopUpFirst");
  pOk->setCaption(g_rigworkGuiSystemManager->localise(m_shown.second ? "#{MENU_YES}" : "#{MENU_OK}"));
  pOk->eventMouseButtonClick += MyGUI::newDelegate(this, &PopUpManager::onFirstClicked);
  if (m_shown.second) {
    auto* pNo = pPanel->createWidget<MyGUI::Button>("ButtonSkin", MyGUI::IntCoord(172, iHeight - 52, 140, 36),
                                                    MyGUI::Align::Default, "PopUpSecond");
    pNo->setCaption(g_rigworkGuiSystemManager->localise("#{MENU_NO}"));
    pNo->eventMouseButtonClick += MyGUI::newDelegate(this, &PopUpManager::onSecondClicked);
  }
}

void PopUpManager::onFirstClicked(MyGUI::Widget* /*pSender*/) { answerFirst(); }
void PopUpManager::onSecondClicked(MyGUI::Widget* /*pSender*/) { answerSecond(); }
