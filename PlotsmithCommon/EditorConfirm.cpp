/*
 * Routes the editor's questions and messages through replaceable hooks, with a fallback where none
 * is installed. A question goes to the ask hook, which may answer later through callbacks; without
 * one it drops to the synchronous confirm, and from there to the fixed answer. The install
 * functions at the end fill these hooks with pop-ups. Hooks are copied under a mutex and called
 * after it is released, so a hook may itself ask, show a message or change the hooks.
 */
#include "PlotsmithCommon/EditorConfirm.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace plotsmith {

namespace {

std::mutex g_confirmMutex;
ConfirmFunction g_fnConfirm;
bool g_bFixedAnswer = false;

} // namespace

void setConfirmFunction(ConfirmFunction fnConfirm) {
  std::lock_guard<std::mutex> lock(g_confirmMutex);
  g_fnConfirm = std::move(fnConfirm);
}

void setFixedConfirmAnswer(bool bAnswer) {
  std::lock_guard<std::mutex> lock(g_confirmMutex);
  g_bFixedAnswer = bAnswer;
}

bool confirm(const std::string& sTitle, const std::string& sText) {
  ConfirmFunction fnConfirm;
  bool bFixed = false;
  {
    std::lock_guard<std::mutex> lock(g_confirmMutex);
    fnConfirm = g_fnConfirm;
    bFixed = g_bFixedAnswer;
  }
  // Asked outside the lock: a shown question runs the program's frames until it is answered.
  return fnConfirm ? fnConfirm(sTitle, sText) : bFixed;
}

} // namespace plotsmith

#include "core/Log.h"
#include "gui/PopUpManager.h"

namespace plotsmith {

namespace {

// Separate from g_confirmMutex; no function here holds both at once.
std::mutex g_askMutex;
AskFunction g_fnAsk;
MessageFunction g_fnMessage;
std::string g_sLastMessage;

} // namespace

void setAskFunction(AskFunction fnAsk) {
  std::lock_guard<std::mutex> lock(g_askMutex);
  g_fnAsk = std::move(fnAsk);
}

void setMessageFunction(MessageFunction fnMessage) {
  std::lock_guard<std::mutex> lock(g_askMutex);
  g_fnMessage = std::move(fnMessage);
}

void askYesNo(const std::string& sTitle, const std::string& sText, std::function<void()> fnYes,
              std::function<void()> fnNo) {
  AskFunction fnAsk;
  {
    // The mutex is not recursive: held during the call, it would deadlock a hook that asks again.
    std::lock_guard<std::mutex> lock(g_askMutex);
    fnAsk = g_fnAsk;
  }
  if (fnAsk) {
    fnAsk(sTitle, sText, std::move(fnYes), std::move(fnNo));
    return;
  }
  if (confirm(sTitle, sText)) {
    if (fnYes) fnYes();
  } else if (fnNo) {
    fnNo();
  }
}

void showEditorMessage(const std::string& sTitle, const std::string& sText) {
  MessageFunction fnMessage;
  {
    std::lock_guard<std::mutex> lock(g_askMutex);
    fnMessage = g_fnMessage;
    // Stored whether or not a hook is installed; the title is not kept.
    g_sLastMessage = sText;
  }
  if (fnMessage)
    fnMessage(sTitle, sText);
  else
    RW_LOG_WARNING(sTitle, ": ", sText);
}

std::string lastEditorMessage() {
  std::lock_guard<std::mutex> lock(g_askMutex);
  return g_sLastMessage;
}

bool askBeforeReplacing(const std::string& sQuestion, std::function<bool()> fnWrite) {
  // Shared because the Yes callback may run after this function has returned. A pop-up still open
  // leaves -1 and a failed or empty fnWrite gives 0, so both return false; only a write that
  // succeeded before the return gives 1 and true.
  auto pWritten = std::make_shared<int>(-1); // -1: not answered yet
  askYesNo(
      "Are you sure?", sQuestion, [pWritten, fnWrite] { *pWritten = fnWrite && fnWrite() ? 1 : 0; }, nullptr);
  return *pWritten == 1;
}

void installPopUpQuestions() {
  setAskFunction([](const std::string& sTitle, const std::string& sText, std::function<void()> fnYes,
                    std::function<void()> fnNo) {
    if (g_rigworkPopUpManager == nullptr) {
      if (confirm(sTitle, sText) ? bool(fnYes) : false) fnYes();
      return;
    }
    g_rigworkPopUpManager->postYesNo(sTitle, sText, std::move(fnYes), std::move(fnNo));
  });
  setMessageFunction([](const std::string& sTitle, const std::string& sText) {
    RW_LOG_WARNING(sTitle, ": ", sText);
    if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->postMessage(sTitle, sText, false, {});
  });
}

void removePopUpQuestions() {
  setAskFunction({});
  setMessageFunction({});
  setConfirmFunction({});
}

namespace {

std::atomic<int> g_iModalQuestions{0};

} // namespace

void installModalConfirm(std::function<bool()> fnFrame) {
  // The installing thread becomes the only one that can show the question, so install from the
  // thread that runs the frames.
  const std::thread::id owner = std::this_thread::get_id();
  setConfirmFunction([fnFrame, owner](const std::string& sTitle, const std::string& sText) {
    // Off the window's thread, inside another question or without pop-ups nothing can be shown:
    // the answer is No, and the question is in the log.
    if (std::this_thread::get_id() != owner || g_rigworkPopUpManager == nullptr || g_iModalQuestions > 0 ||
        !fnFrame) {
      RW_LOG_WARNING(sTitle, ": ", sText, " (not asked here; the answer is No)");
      return false;
    }
    // Shared with both callbacks, which may outlive this call when fnFrame ends the wait first.
    auto pAnswer = std::make_shared<int>(-1);
    g_rigworkPopUpManager->postYesNo(
        sTitle, sText, [pAnswer] { *pAnswer = 1; }, [pAnswer] { *pAnswer = 0; });
    // Raised before the first frame, so a confirm made from within fnFrame gets No instead of
    // nesting another loop.
    ++g_iModalQuestions;
    while (*pAnswer < 0 && fnFrame()) {
    }
    --g_iModalQuestions;
    // Still -1 if fnFrame stopped the wait unanswered, which counts as No.
    return *pAnswer == 1;
  });
}

bool isModalQuestionShown() { return g_iModalQuestions > 0; }

} // namespace plotsmith
