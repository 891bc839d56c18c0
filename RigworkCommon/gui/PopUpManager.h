#pragma once
// Modal pop-up messages over every other window: a queue of messages shown one at a time, each
// with a title key, a text and up to two answers. Messages may be posted from any thread; showing
// and answering run on the main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace MyGUI {
class Widget;
}

class PopUpManager {
public:
  using Action = std::function<void()>;

  // Which part of the shown pop-up holds the key focus.
  enum class Focus { None, FirstAnswer, SecondAnswer, Close };

  struct Message {
    std::string sTitle; // localisation key, e.g. "ERROR_MESSAGE"
    std::string sText;
    bool bLarge = false;
    Action first;  // the first answer (the only one of a plain message)
    Action second; // the second answer; empty for a plain message
    Action closing;
  };

  PopUpManager();
  ~PopUpManager();
  PopUpManager(const PopUpManager&) = delete;
  PopUpManager& operator=(const PopUpManager&) = delete;

  // A plain message; the large pop-up when the text exceeds 150 characters or when forced.
  void postMessage(const std::string& sTitle, const std::string& sText, bool bForceLarge, Action closing);
  // A question with two answers (yes / no).
  void postQuestion(const std::string& sTitle, const std::string& sText, Action yes, Action no);

  // Shows the next queued message when none is shown (and builds its window).
  void showNext();
  void update();
  bool isShowing() const { return m_bShowing; }
  const Message* getShown() const { return m_bShowing ? &m_shown : nullptr; }
  size_t getQueuedCount() const;

  void answerFirst();
  void answerSecond();
  void closeCurrent();
  void clear();

  Focus getFocus() const { return m_eFocus; }
  void setFocus(Focus eFocus) { m_eFocus = eFocus; }

  void destroyWidgets();
  void rebuild();

private:
  void finishShown(const Action& answer);
  void buildWidgets();
  void onFirstClicked(MyGUI::Widget* pSender);
  void onSecondClicked(MyGUI::Widget* pSender);

  mutable std::mutex m_mutex;
  std::deque<Message> m_queue;
  Message m_shown;
  bool m_bShowing = false;
  Focus m_eFocus = Focus::None;
  struct Widgets;
  Widgets* m_pWidgets = nullptr;
};

extern PopUpManager* g_rigworkPopUpManager;
