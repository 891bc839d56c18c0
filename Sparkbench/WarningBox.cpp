/*
 * Logs the warning first, then shows it through the pop-up manager if there is one, else through
 * the platform's message box.
 */
#include "Sparkbench/WarningBox.h"

#include "core/Log.h"
#include "gui/PopUpManager.h"
#include "platform/window/Window.h"

void showWarningBox(std::string sCaption, std::string sText) {
  RW_LOG_WARNING(sCaption, ": ", sText);
  if (g_rigworkPopUpManager != nullptr) {
    g_rigworkPopUpManager->postMessage(sCaption, sText, false, {});
    return;
  }
  platform::showMessageBox(sCaption, sText, platform::MessageBoxKind::Warning);
}
