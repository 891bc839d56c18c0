// Parts without logic of their own: the simple part that sweeps a pose and plays its sounds as its
// one logic input switches, and the particle preview whose effect name travels the settings path.
#include "body/RigidBody.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- simple part ----

SimpleController::~SimpleController() {
  // A part destroyed while its parent is on gets no further tick() to stop the event, so it is
  // stopped here.
  if (m_pSustainedAudio) m_pSustainedAudio->stop();
}

bool SimpleController::loadDefinition(const Json::Value& definition) {
  const Json::Value& time =
      definition.isObject() ? definition["animationTime"] : Json::Value::nullSingleton();
  float fTime = 1.0f;
  if (time.isNumeric() && !time.isBool()) fTime = float(time.asDouble());
  // A sweep needs a positive time: none (NaN included) sweeps in a second.
  if (!(fTime > 0.0f) || !std::isfinite(fTime)) {
    RW_LOG_ERROR("Animation time set to ", fTime, ", clamped to 1.0");
    fTime = 1.0f;
  }
  // updateVisuals divides by this value, so only a positive, finite time may be stored.
  m_fAnimationTime = fTime;
  const Json::Value& sustained =
      definition.isObject() ? definition["sustainedAudio"] : Json::Value::nullSingleton();
  // Without a string or an audio manager the pointer stays as it was, null on a first load, so its
  // users test it first.
  if (sustained.isString() && g_rigworkAudioManager)
    m_pSustainedAudio =
        g_rigworkAudioManager->createEventInstance(sustained.asString(), AudioEvent::kEveryWorld);
  return true;
}

void SimpleController::playSwitchSound(uint32_t uKind) const {
  const std::map<uint32_t, std::string>& mapNames = getAudioEvents();
  auto it = mapNames.find(uKind);
  std::shared_ptr<RigidBody> pBody = getBody();
  if (it == mapNames.end() || !pBody || !g_rigworkAudioManager) return;
  Vec3 position(0.0f), velocity(0.0f), direction(0.0f), up(0.0f);
  getWorldMotion(position, velocity, direction, up);
  g_rigworkAudioManager->playEventAt(it->second, position, pBody->getWorldId(), velocity, false);
}

// Compares the parent with the sample kept in m_bParentActive, so a switch sound plays once per
// change and not on each tick the parent stays on. frameUpdate later copies that sample to
// m_bActive, which steers the sweep.
void SimpleController::tick() {
  if (std::shared_ptr<ControllerBase> pParent = getFirstParent()) {
    const bool bActive = pParent->isActive();
    if (bActive && !m_bParentActive) {
      playSwitchSound(ControllerAudioEvent::Enable);
      if (m_pSustainedAudio) m_pSustainedAudio->start();
    } else if (!bActive && m_bParentActive) {
      playSwitchSound(ControllerAudioEvent::Disable);
      if (m_pSustainedAudio) m_pSustainedAudio->stop();
    }
    m_bParentActive = bActive;
  } else {
    // A parent that went away turns the part off without a sound.
    m_bParentActive = false;
  }
  if (m_pSustainedAudio) {
    Vec3 position(0.0f), velocity(0.0f), forward(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    getWorldMotion(position, velocity, forward, up);
    m_pSustainedAudio->set3DAttributes(position, velocity, forward, up);
  }
}

void SimpleController::updateVisuals(float fDt) {
  if (!std::isfinite(fDt)) return;
  // The step is the share of the animation time that passed: with a time of 2.0 and an fDt of 0.5
  // the value moves by 0.25, and from 0.9 it stops at 1.0. At either end the clamp returns the old
  // value, so a resting pose is not marked as changed.
  const float v =
      std::min(std::max(m_fAnimationValue + (m_bActive ? fDt : -fDt) / m_fAnimationTime, 0.0f), 1.0f);
  if (v != m_fAnimationValue) m_bVisualsChanged = true;
  m_fAnimationValue = v;
}

// ---- particle preview ----

std::string ParticlePreviewController::effectName(std::string sName) {
  // strlen finds the first zero byte and the cap cuts the rest: a name of 300 bytes without a zero
  // keeps its first 255.
  sName.resize(std::min<size_t>(std::strlen(sName.c_str()), kMaxEffectName));
  return sName;
}

// Only a different name is marked for sending. m_strEffect starts empty, so a definition without
// an effect leaves nothing pending on a new part.
void ParticlePreviewController::setEffect(const std::string& sName) {
  if (sName == m_strEffect) return;
  m_strEffect = sName;
  m_bSettingsPending = true;
}

// A state that repeats the name in force leaves the flag alone, so the running effect is not
// restarted.
void ParticlePreviewController::takeActiveEffect(const std::string& sName) {
  if (sName == m_strActiveEffect) return;
  m_strActiveEffect = sName;
  m_bActiveEffectChanged = true;
}

bool ParticlePreviewController::loadDefinition(const Json::Value& definition) {
  const Json::Value& effect = definition.isObject() ? definition["effect"] : Json::Value::nullSingleton();
  setEffect(effect.isString() ? effectName(effect.asString()) : std::string());
  return true;
}

void ParticlePreviewController::writeJson(Json::Value& object) const { object["effect"] = m_strActiveEffect; }

void ParticlePreviewController::readJson(const Json::Value& object, uint16_t, int32_t,
                                         const BlueprintConnections& connections) {
  const Json::Value& effect = object.isObject() ? object["effect"] : Json::Value::nullSingleton();
  setEffect(effect.isString() ? effectName(effect.asString()) : std::string("preview"));
}

void ParticlePreviewController::updateVisuals(float) {
  if (!m_bActiveEffectChanged) return;
  std::shared_ptr<RigidBody> pBody = getBody();
  // Returning before the flag is cleared keeps the change waiting for a frame that has both a body
  // and an effect manager.
  if (!pBody || !g_rigworkEffectManager) return;
  // Cleared before the effect is created, so a name that yields no effect is not tried again every
  // frame.
  m_bActiveEffectChanged = false;
  if (m_pPreview) m_pPreview->destroy();
  m_pPreview.reset();
  if (m_strActiveEffect.empty()) return;
  m_pPreview = g_rigworkEffectManager->createEffect(m_strActiveEffect, pBody->getWorldId(), false,
                                                    EffectHost::Interactable, int32_t(getId()));
  if (m_pPreview) m_pPreview->start(0.0f);
}

ParticlePreviewController::~ParticlePreviewController() {
  if (m_pPreview) m_pPreview->destroy();
}
