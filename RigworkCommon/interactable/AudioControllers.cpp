// Horns, tone generators and radios: their sounds follow their parent (or the radio's own switch)
// and the part's motion; the tone's sound list, volume, window and pitch preview.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "interactable/PartGui.h"
#include "interactable/PartJson.h"
#include "interactable/PartWindow.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace {

// The sound sits at the part, moves with it and faces along its y axis, its z axis up.
void place(AudioEvent& event, const ControllerBase& controller) {
  Vec3 position(0.0f), velocity(0.0f), forward(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
  controller.getWorldMotion(position, velocity, forward, up);
  event.set3DAttributes(position, velocity, forward, up);
}

// The world of the part's body; none (0xFFFF) without a body.
uint16_t worldOf(const ControllerBase& controller) {
  // The shared pointer is held in a local so that the body stays alive while its world id is read.
  std::shared_ptr<RigidBody> pBody = controller.getBody();
  return uint16_t(pBody ? pBody->getWorldId() : 0xFFFF);
}

// The pitch record of a horn: a set bit, then the pitch. False when cut short or not a number.
bool readPitch(BitStream& stream, bool& bPresent, float& fPitch) {
  // The return value tells whether the stream could be read and bPresent whether a pitch came with
  // it. A clear bit is a valid record that leaves fPitch untouched, so callers must test bPresent
  // before they take the pitch.
  if (!stream.ReadBit(bPresent)) return false;
  if (!bPresent) return true;
  // The finite test has to come before the clamp: std::clamp hands a NaN back unchanged, because
  // every comparison with it is false.
  if (!stream.Read(fPitch) || !std::isfinite(fPitch)) return false;
  fPitch = std::clamp(fPitch, 0.0f, 1.0f);
  return true;
}

// A blueprint's pitch: a finite number within 0..1, else the default.
float readPitchKey(const Json::Value& object, float fDefault) {
  return std::clamp(PartJson::readFloat(object, "pitch", fDefault), 0.0f, 1.0f);
}

uint32_t pitchStep(float fPitch) { return uint32_t(std::clamp(fPitch, 0.0f, 1.0f) * 24.0f); }

} // namespace

// ---- horn ----

HornController::~HornController() {
  if (m_pAudioEvent) m_pAudioEvent->stopImmediately();
}

std::string HornController::getAudioEventName() const {
  return m_pAudioEvent ? m_pAudioEvent->getName() : "";
}

void HornController::tick() {
  // The event is made on a tick rather than in the constructor, in the world the part's body has
  // at that moment, and is tried again each tick until one is obtained. A tone that already took
  // an event from its definition skips this.
  if (!m_pAudioEvent && g_rigworkAudioManager)
    m_pAudioEvent = g_rigworkAudioManager->createEventInstance("Horn", worldOf(*this));
  if (!m_pAudioEvent) return;
  if (std::shared_ptr<ControllerBase> pParent = getFirstParent()) {
    // m_bPlaying remembers the parent's state from the last tick, so start and keyOff are called
    // once per change and not on every tick.
    const bool bActive = pParent->isActive();
    if (bActive && !m_bPlaying) m_pAudioEvent->start();
    if (!bActive && m_bPlaying) m_pAudioEvent->keyOff();
    m_bPlaying = bActive;
  } else if (m_bPlaying) {
    // The parent went away while the horn sounded; without this branch nothing would release the
    // note.
    m_pAudioEvent->keyOff();
    m_bPlaying = false;
  }
  // Position and pitch are refreshed whether or not the parent is on, so an event released by
  // keyOff still follows the part.
  place(*m_pAudioEvent, *this);
  m_pAudioEvent->setParameter("pitch", m_fPitch);
}

void HornController::updateVisuals(float fDt) {
  // The press weight moves by ten times fDt towards 1 while sounding and towards 0 otherwise: a
  // step of 0.02 moves it by 0.2, so about five such steps make the full travel.
  const float fWeight = std::clamp(m_fPressWeight + (m_bPlaying ? fDt : -fDt) * 10.0f, 0.0f, 1.0f);
  // The comparison uses the clamped weight, so a horn resting at 0 or 1 doesn't mark its visuals
  // as changed.
  if (fWeight != m_fPressWeight) m_bVisualsChanged = true;
  m_fPressWeight = fWeight;
  m_fPitchRequestDelay = std::max(m_fPitchRequestDelay - fDt, 0.0f);
}

bool HornController::addParent(const std::shared_ptr<ControllerBase>& pParent) {
  // With the flag cleared, the next tick sees an active parent as newly switched on and calls
  // start().
  m_bPlaying = false;
  return ControllerBase::addParent(pParent);
}

void HornController::updatePitchWindow(float fOldPitch) {
  if (!g_rigworkPartGui || m_fPitch == fOldPitch || m_fPitchRequestDelay > 0.0f) return;
  g_rigworkPartGui->setWidget(getId(), "pitch", "position", uint32_t(std::max(m_fPitch, 0.0f)));
}

void HornController::writeSettings(BitStream& stream) const {
  // The presence bit is written even without a request, because readSettings expects it first.
  stream.WriteBool(m_bPitchRequest);
  if (m_bPitchRequest) stream.Write(m_fRequestedPitch);
}

bool HornController::readSettings(BitStream& stream, uint64_t) {
  bool bPresent = false;
  float fPitch = 0.0f;
  // A malformed record is refused before any field is touched.
  if (!readPitch(stream, bPresent, fPitch)) return false;
  const float fOld = m_fPitch;
  // The request follows the accepted pitch, so both fields agree once the message has been
  // applied.
  if (bPresent) m_fPitch = m_fRequestedPitch = fPitch;
  updatePitchWindow(fOld);
  setChanged();
  return true;
}

// The state holds a bare float with no presence bit, unlike the settings record, so the two
// formats can't be read by each other's reader.
void HornController::writeClassState(BitStream& stream, bool, bool) const { stream.Write(m_fPitch); }

void HornController::readClassState(BitStream& stream, bool) {
  const float fOld = m_fPitch;
  // Reading into a local that starts as the current pitch keeps m_fPitch intact when the record is
  // cut short.
  float fPitch = m_fPitch;
  // A record's pitch is outside input too: only a number within 0..1 reaches the sound.
  if (stream.Read(fPitch) && std::isfinite(fPitch)) m_fPitch = std::clamp(fPitch, 0.0f, 1.0f);
  m_fRequestedPitch = m_fPitch;
  updatePitchWindow(fOld);
}

void HornController::writeJson(Json::Value& object) const { object["pitch"] = m_fPitch; }

// The blueprint's pitch is stored as a request, not in m_fPitch. It goes out as a settings message
// once the 0.1 delay has run down in updateVisuals, and readSettings then makes it the actual
// pitch.
void HornController::readJson(const Json::Value& object, uint16_t, int32_t,
                              const BlueprintConnections& connections) {
  m_fRequestedPitch = readPitchKey(object, 0.5f);
  m_bPitchRequest = true;
  m_fPitchRequestDelay = 0.1f;
}

// ---- tone generator ----

ToneController::~ToneController() {
  // Stops the preview alone; the horn's destructor, which runs after this one, stops the current
  // sound.
  if (m_pPreviewEvent) m_pPreviewEvent->stopImmediately();
}

bool ToneController::loadDefinition(const Json::Value& definition) {
  // The object test comes first because looking up a key is valid only on an object or null value;
  // any other definition is treated as one without "audio".
  const Json::Value& audio = definition.isObject() ? definition["audio"] : Json::Value::nullSingleton();
  if (audio.isNull()) {
    RW_LOG_ERROR("Missing 'audio' json element");
    return false;
  }
  if (!audio.isArray() || audio.size() > kMaxAudioEvents) {
    RW_LOG_ERROR("Audio list max size: ", 255);
    return false;
  }
  for (const Json::Value& entry : audio) {
    const std::string sEvent = entry.isObject() && entry["event"].isString() ? entry["event"].asString() : "";
    std::shared_ptr<AudioEvent> pEvent =
        g_rigworkAudioManager ? g_rigworkAudioManager->createEventInstance(sEvent, AudioEvent::kEveryWorld)
                              : nullptr;
    // Entries that yield no event are passed over, so without an audio manager the list stays
    // empty and the definition still loads.
    if (!pEvent) continue;
    m_vecAudioEvents.push_back(pEvent);
    // Checked after each insertion so that an index set earlier picks its entry as soon as the
    // list is long enough: with index 1 the first event is passed by and the second one taken.
    if (m_uAudioIndex < m_vecAudioEvents.size()) m_pAudioEvent = m_vecAudioEvents[m_uAudioIndex];
  }
  return true;
}

void ToneController::tick() {
  // The horn's tick goes first because it can create m_pAudioEvent, which the volume line then
  // needs.
  HornController::tick();
  if (m_pAudioEvent) m_pAudioEvent->setVolume(float(m_uVolume) * 0.01f);
  // onPitchSlider sets the countdown to 4 and each tick takes one off, so the preview sounds on
  // the fourth tick after the last slider move. Moving the slider again restarts the count, which
  // keeps a drag from playing a preview at every step.
  if (m_iPreviewCountdown <= 0) return;
  if (--m_iPreviewCountdown != 0) return;
  if (m_pPreviewEvent) m_pPreviewEvent->stopImmediately();
  m_pPreviewEvent.reset();
  if (!g_rigworkAudioManager) return;
  m_pPreviewEvent = g_rigworkAudioManager->createEventInstance(getAudioEventName(), worldOf(*this));
  place(*m_pPreviewEvent, *this);
  // The preview uses the requested pitch, since m_fPitch changes only when the settings message is
  // applied.
  m_pPreviewEvent->setParameter("pitch", m_fRequestedPitch);
  m_pPreviewEvent->setVolume(float(m_uVolume) * 0.01f);
  m_pPreviewEvent->start();
  // Released right after its start, because no later code lets go of the preview's note.
  m_pPreviewEvent->keyOff();
}

void ToneController::updateVisuals(float fDt) {
  // The horn's part runs the press pose and the pitch delay; only the volume delay is added here.
  HornController::updateVisuals(fDt);
  m_fVolumeRequestDelay = std::max(m_fVolumeRequestDelay - fDt, 0.0f);
}

bool ToneController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  PartGui* pGui = nullptr;
  if (PartWindow::isAvailable()) {
    const uint32_t uId = getId();
    GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openToneGui, uId);
    if (pWindow == nullptr) return false;
    using T = ToneController;
    // The callbacks are bound by part id and receive the tone as an argument, so the lambdas
    // capture no pointer to this controller.
    pWindow->setButtonCallback("Retro", PartWindow::bind<T>(uId, [](T& tone) { tone.onSoundButton(0); }));
    pWindow->setButtonCallback("Dance", PartWindow::bind<T>(uId, [](T& tone) { tone.onSoundButton(1); }));
    // A negative position becomes 0 before the unsigned conversion, which would otherwise turn it
    // into a huge value.
    pWindow->setSliderCallback("Volume", PartWindow::bind<T>(uId, [](T& tone, int32_t iPosition) {
                                 tone.onVolumeSlider(uint32_t(std::max(iPosition, 0)));
                               }));
    pWindow->setSliderCallback("Handle", PartWindow::bind<T>(uId, [](T& tone, int32_t iPosition) {
                                 tone.onPitchSlider(uint32_t(std::max(iPosition, 0)));
                               }));
    pGui = m_partWindow.setter();
  } else {
    if (!g_rigworkPartGui || !g_rigworkPartGui->openWindow("InteractableToneGui", getId())) return false;
    pGui = g_rigworkPartGui;
  }
  // From here on both kinds of window are filled through the same interface.
  PartGui& gui = *pGui;
  gui.setWidget(getId(), "Background", "icon",
                m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  gui.setWidget(getId(), "Retro", "state", m_uAudioIndex == 0);
  gui.setWidget(getId(), "Dance", "state", m_uAudioIndex == 1);
  // The range counts positions, not the highest one: 101 gives volumes 0..100, and the 25 below
  // gives pitch steps 0..24.
  gui.setWidget(getId(), "Volume", "range", 101u);
  gui.setWidget(getId(), "Volume", "rangeLimit", 101u);
  gui.setWidget(getId(), "Volume", "position", uint32_t(m_uVolume));
  gui.setWidget(getId(), "Handle", "range", 25u);
  gui.setWidget(getId(), "Handle", "rangeLimit", 25u);
  gui.setWidget(getId(), "Handle", "position", pitchStep(m_fPitch));
  return true;
}

void ToneController::onSoundButton(uint8_t uIndex) {
  // Only the request changes here; m_uAudioIndex follows when readSettings applies the message.
  // The two buttons show the choice at once, without waiting for that.
  m_uRequestedAudioIndex = uIndex;
  m_bAudioIndexRequest = true;
  if (PartGui* pGui = PartWindow::shownWindow(m_partWindow, getId())) {
    pGui->setWidget(getId(), "Retro", "state", uIndex == 0);
    pGui->setWidget(getId(), "Dance", "state", uIndex == 1);
  }
}

void ToneController::onVolumeSlider(uint32_t uPosition) {
  if (uPosition == m_uVolume) return;
  // The cap must come before the narrowing to a byte, or a position of 300 would wrap to 44.
  m_uRequestedVolume = uint8_t(std::min<uint32_t>(uPosition, 100));
  m_bVolumeRequest = true;
  // This delay holds back the whole settings message, including a pending sound or pitch request,
  // and each further slider move starts it again.
  m_fVolumeRequestDelay = 0.1f;
}

void ToneController::onPitchSlider(uint32_t uPosition) {
  // Maps steps 0..24 onto 0..1: step 12 gives 0.5, and anything above 24 counts as 24.
  const float fPitch = float(std::min<uint32_t>(uPosition, 24)) * (1.0f / 24.0f);
  if (fPitch == m_fPitch) return;
  m_fRequestedPitch = fPitch;
  m_bPitchRequest = true;
  m_fPitchRequestDelay = 0.1f;
  m_iPreviewCountdown = 4;
}

// Must be called after the new values are in the fields; the old ones are passed in so that only
// real changes touch the sound and the window.
void ToneController::takeAudioIndex(uint8_t uOldIndex, uint8_t uOldVolume, float fOldPitch) {
  if (m_uAudioIndex != uOldIndex) {
    if (m_pAudioEvent) m_pAudioEvent->stop();
    // With an index past the list m_pAudioEvent stays the same event, which was just stopped and
    // which the next tick starts again if the parent is on.
    if (m_uAudioIndex < m_vecAudioEvents.size()) m_pAudioEvent = m_vecAudioEvents[m_uAudioIndex];
    // The new sound starts afresh while the parent is on.
    m_bPlaying = false;
  }
  PartGui* pGui = PartWindow::shownWindow(m_partWindow, getId());
  if (pGui == nullptr) return;
  PartGui& gui = *pGui;
  // While a delay runs the player is still moving that slider, so an incoming value must not pull
  // it away.
  if (m_uVolume != uOldVolume && m_fVolumeRequestDelay <= 0.0f)
    gui.setWidget(getId(), "Volume", "position", uint32_t(m_uVolume));
  if (m_fPitch != fOldPitch && m_fPitchRequestDelay <= 0.0f)
    gui.setWidget(getId(), "Handle", "position", pitchStep(m_fPitch));
  if (m_uAudioIndex != uOldIndex) {
    gui.setWidget(getId(), "Retro", "state", m_uAudioIndex == 0);
    gui.setWidget(getId(), "Dance", "state", m_uAudioIndex == 1);
  }
}

void ToneController::writeSettings(BitStream& stream) const {
  const bool bPitch = m_bPitchRequest && m_fPitchRequestDelay <= 0.0f;
  // All three presence bits come before any payload, and readSettings relies on this order.
  stream.WriteBool(bPitch);
  stream.WriteBool(m_bAudioIndexRequest);
  stream.WriteBool(m_bVolumeRequest);
  if (bPitch) {
    // This second bit belongs to the horn's pitch record, which readPitch expects; without it the
    // pitch and everything after it would be read one bit off.
    stream.WriteBool(true);
    stream.Write(m_fRequestedPitch);
  }
  if (m_bAudioIndexRequest) stream.Write(m_uRequestedAudioIndex);
  if (m_bVolumeRequest) stream.Write(m_uRequestedVolume);
}

bool ToneController::readSettings(BitStream& stream, uint64_t) {
  bool bPitch = false, bIndex = false, bVolume = false, bPitchSet = false;
  float fPitch = 0.0f;
  uint8_t uIndex = m_uAudioIndex, uVolume = m_uVolume;
  // Everything is read into locals first, so a message that ends early returns false with the tone
  // unchanged.
  if (!stream.ReadBit(bPitch) || !stream.ReadBit(bIndex) || !stream.ReadBit(bVolume)) return false;
  if (bPitch && !readPitch(stream, bPitchSet, fPitch)) return false;
  if (bIndex && !stream.Read(uIndex)) return false;
  if (bVolume && !stream.Read(uVolume)) return false;
  // The old values are kept for takeAudioIndex, which compares them with the new fields.
  const uint8_t uOldIndex = m_uAudioIndex, uOldVolume = m_uVolume;
  const float fOldPitch = m_fPitch;
  if (bPitchSet) m_fPitch = m_fRequestedPitch = fPitch;
  // An index beyond the sound list keeps the sound playing as it was; the index still travels.
  if (bIndex) m_uAudioIndex = m_uRequestedAudioIndex = uIndex;
  if (bVolume) m_uVolume = m_uRequestedVolume = std::min<uint8_t>(uVolume, 100);
  takeAudioIndex(uOldIndex, uOldVolume, fOldPitch);
  setChanged();
  return true;
}

void ToneController::writeClassState(BitStream& stream, bool, bool) const {
  // The tone's own fields replace the horn's pitch.
  stream.Write(m_uAudioIndex);
  // The order index, pitch, volume has to match readClassState, as nothing in the record marks its
  // fields.
  stream.Write(m_fPitch);
  stream.Write(m_uVolume);
}

void ToneController::readClassState(BitStream& stream, bool) {
  const uint8_t uOldIndex = m_uAudioIndex, uOldVolume = m_uVolume;
  const float fOldPitch = m_fPitch;
  uint8_t uIndex = m_uAudioIndex, uVolume = m_uVolume;
  float fPitch = m_fPitch;
  // A record cut short anywhere leaves all three fields as they were.
  if (!stream.Read(uIndex) || !stream.Read(fPitch) || !stream.Read(uVolume)) return;
  m_uAudioIndex = m_uRequestedAudioIndex = uIndex;
  // A pitch that isn't finite is ignored on its own; the index and volume of the same record are
  // still taken.
  if (std::isfinite(fPitch)) m_fPitch = m_fRequestedPitch = std::clamp(fPitch, 0.0f, 1.0f);
  m_uVolume = m_uRequestedVolume = std::min<uint8_t>(uVolume, 100);
  takeAudioIndex(uOldIndex, uOldVolume, fOldPitch);
}

void ToneController::writeJson(Json::Value& object) const {
  object["audioIndex"] = uint32_t(m_uAudioIndex);
  object["pitch"] = m_fPitch;
  object["volume"] = uint32_t(m_uVolume);
}

// As with the horn, the values become requests. Both delays start at 0.1 and run down in the same
// updateVisuals, so one settings message carries all three.
void ToneController::readJson(const Json::Value& object, uint16_t, int32_t,
                              const BlueprintConnections& connections) {
  m_uRequestedAudioIndex = PartJson::readByte(object, "audioIndex", 0);
  m_bAudioIndexRequest = true;
  // A missing pitch means 0 here, where the horn falls back to 0.5.
  m_fRequestedPitch = readPitchKey(object, 0.0f);
  m_bPitchRequest = true;
  m_fPitchRequestDelay = 0.1f;
  m_uRequestedVolume = std::min<uint8_t>(PartJson::readByte(object, "volume", 100), 100);
  m_bVolumeRequest = true;
  m_fVolumeRequestDelay = 0.1f;
}

// ---- radio ----

RadioController::~RadioController() {
  if (m_pAudioEvent) m_pAudioEvent->stopImmediately();
}

void RadioController::tick() {
  if (!m_pAudioEvent && g_rigworkAudioManager)
    m_pAudioEvent = g_rigworkAudioManager->createEventInstance("Radio", worldOf(*this));
  if (!m_pAudioEvent) return;
  place(*m_pAudioEvent, *this);
  std::shared_ptr<ControllerBase> pParent = getFirstParent();
  // A parent overrides the radio's own switch completely; m_bOn counts again once the parent is
  // gone.
  const bool bWanted = pParent ? pParent->isActive() : m_bOn;
  // The event itself is asked instead of a remembered flag, so a sound that ended by itself is
  // started again while the radio is still wanted.
  const bool bSounding = m_pAudioEvent->isPlaying() || m_pAudioEvent->isStarting();
  if (bWanted && (!bSounding || m_pAudioEvent->isKeyOffPending())) m_pAudioEvent->start();
  // An event already on its way out is left alone, so stop isn't called on it again every tick.
  if (!bWanted && bSounding && !m_pAudioEvent->isKeyOffPending()) m_pAudioEvent->stop();
  m_bPlaying = bWanted;
}

void RadioController::frameUpdate(uint32_t) {
  // tick sets m_bPlaying and the pose weight reads m_bShownPlaying; copying it here marks the
  // visuals only when the two differ.
  if (m_bShownPlaying != m_bPlaying) m_bVisualsChanged = true;
  m_bShownPlaying = m_bPlaying;
}

bool RadioController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (!getFirstParent()) {
    // The use only raises a request; the switch itself flips in readSettings.
    m_bToggleRequest = true;
    return false;
  }
  PartAlert::show("#{ALERT_CONTROL_OVERRIDE}");
  return true;
}

void RadioController::onProjectile(const LuaProjectileHitArgs&) {
  if (!SharedCore::isServer()) return;
  std::shared_ptr<ControllerBase> pParent = getFirstParent();
  if (pParent && pParent->getConnectionTypeOut() != ConnectionType::Seated) return;
  // A hit takes the same request path as a player's use, so both end in the one toggle in
  // readSettings.
  m_bToggleRequest = true;
}

bool RadioController::readSettings(BitStream&, uint64_t) {
  // The message means "flip", not a target state, so two of them cancel out and each must be
  // applied exactly once.
  m_bOn = !m_bOn;
  setChanged();
  return true;
}

void RadioController::readJson(const Json::Value& object, uint16_t, int32_t,
                               const BlueprintConnections& connections) {
  // Unlike the horn and the tone, the saved switch is set directly: a settings message could only
  // flip it, not carry its value.
  m_bOn = PartJson::readBool(object, "active", false);
}
