#include "Boltvale/HudGui2.h"

#include <algorithm>

void HudGui2::showAlert(const std::string& sText, float fSeconds) {
  m_sAlertText = sText;
  m_fAlertTimeLeft = std::max(0.0f, fSeconds);
}

void HudGui2::tick(float fDt) {
  if (m_fAlertTimeLeft <= 0.0f) return;
  m_fAlertTimeLeft = std::max(0.0f, m_fAlertTimeLeft - fDt);
  if (m_fAlertTimeLeft == 0.0f) m_sAlertText.clear();
}
