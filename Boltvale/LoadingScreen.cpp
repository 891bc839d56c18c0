#include "Boltvale/LoadingScreen.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "core/Util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <json/json.h>

struct LoadingScreen::Widgets {};

LoadingScreen::LoadingScreen() = default;

LoadingScreen::~LoadingScreen() { destroyWidgets(); }

void LoadingScreen::initialize() { updateWidgets(); }

void LoadingScreen::destroyWidgets() {
  delete m_pWidgets;
  m_pWidgets = nullptr;
}

void LoadingScreen::show(uint8_t uKind, bool bShowHint) {
  m_uKind = uKind;
  if (uKind <= Kind_Challenge) m_uPictureKind = uKind;
  m_bHintShown = bShowHint;
  if (bShowHint) pickHint();
  else m_sHintText.clear();
  if (!m_bShown) m_iShownSince = monotonicNanoseconds();
  m_bShown = true;
  m_bHandOff = false;
  updateWidgets();
}

void LoadingScreen::hide(bool bFade) {
  if (m_bShown)
    RW_LOG(UTILS::LogFlag::Default, "Loading screen was shown for ",
           double(monotonicNanoseconds() - m_iShownSince) * 1e-6, "ms");
  m_bShown = false;
  for (FadeOverlay& overlay : m_arrOverlays) overlay.m_fAlpha = bFade ? 1.0f : 0.0f;
  updateWidgets();
}

void LoadingScreen::setProgress(float fProgress) {
  m_iProgressPosition = int32_t(std::lround(double(kProgressRange) * std::clamp(fProgress, 0.0f, 1.0f)));
}

void LoadingScreen::advanceFade(float fDt) {
  for (FadeOverlay& overlay : m_arrOverlays)
    if (overlay.m_bActive) overlay.m_fAlpha = std::max(0.0f, overlay.m_fAlpha - fDt / kFadeSeconds);
}

void LoadingScreen::pickHint() {
  Json::Value root;
  m_sHintText.clear();
  if (!loadJsonFile("$GAME_DATA/Gui/Language/English/LoadingScreenTexts.json", root)) return;
  const Json::Value& texts = root["texts"];
  if (texts.isArray() && !texts.empty()) {
    const Json::Value& text = texts[Json::ArrayIndex(std::rand() % int(texts.size()))];
    if (text.isString()) m_sHintText = text.asString();
  }
}

void LoadingScreen::updateWidgets() {}
