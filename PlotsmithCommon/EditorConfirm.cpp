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
