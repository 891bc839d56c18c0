#include "PlotsmithCommon/EditorConfirm.h"

#include <mutex>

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
  std::lock_guard<std::mutex> lock(g_confirmMutex);
  return g_fnConfirm ? g_fnConfirm(sTitle, sText) : g_bFixedAnswer;
}

} // namespace plotsmith

#include "core/Log.h"
#include "gui/PopUpManager.h"

namespace plotsmith {

namespace {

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
}

} // namespace plotsmith
