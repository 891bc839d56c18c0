// The logic parts: switch, button, logic gate and timer. Outputs are computed in the tick and
// published at its end, so every link delays a signal by one tick whatever the order of the parts.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "interactable/PartJson.h"

#include <json/value.h>

#include <algorithm>
#include <typeinfo>

// ---- switch and button ----

bool LeverController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  // The output does not change here; the flag only makes hasSettingsChanged report a use until
  // clearSettingsChanged drops it.
  m_bSettingsPending = true;
  if (m_listChildControllers.empty()) PartAlert::show("#{ALERT_NO_CONNECTIONS}");
  return false;
}

void LeverController::postTick() {
  // Hits set one flag, so several projectiles in the same tick toggle the switch once, not once
  // each.
  if (!SharedCore::isServer() || !m_bHitPending) return;
  m_bHitPending = false;
  toggleTo(!isActive());
}

void ButtonController::postTick() {
  if (!SharedCore::isServer()) return;
  // A hit takes two ends of tick: the first turns the button on and notes that a hit did it, the
  // next finds both true and turns it off. A hit on a button that is already on stays pending
  // until the button is off.
  if (m_bHitPending && !isActive()) {
    m_bHitPending = false;
    m_bHitActivated = true;
    toggleTo(true);
  } else if (m_bHitActivated && isActive()) {
    m_bHitActivated = false;
    toggleTo(false);
  }
}

// The end-of-tick and tick calls made directly, for objects of exactly these classes.
ControllerBase::PassCall LeverController::getPassCall(uint8_t uPass) const {
  // The lambda's qualified call skips virtual dispatch, so without the exact type test a derived
  // button would run the switch's postTick instead of its own.
  if (uPass == FramePass::PostTick && typeid(*this) == typeid(LeverController))
    return [](ControllerBase& c, uint32_t) { static_cast<LeverController&>(c).LeverController::postTick(); };
  return ActiveBitController::getPassCall(uPass);
}

ControllerBase::PassCall ButtonController::getPassCall(uint8_t uPass) const {
  if (uPass == FramePass::PostTick && typeid(*this) == typeid(ButtonController))
    return
        [](ControllerBase& c, uint32_t) { static_cast<ButtonController&>(c).ButtonController::postTick(); };
  return ActiveBitController::getPassCall(uPass);
}

// The tick's body, inlined into the pass call and the virtual tick alike.
[[gnu::always_inline]] inline void LogicController::tickGate() {
  if (!SharedCore::isServer()) return;
  // The last computed output goes in as the value to keep, so a mode past 5 holds the output
  // steady instead of dropping it.
  m_bNextActive = combine(m_uMode, m_uParentCount, countActiveParents(), m_bNextActive);
}

// The timer's tick (see tick): the delay is read once, the place at the head is read and cleared
// in one word, and the lights of a delay within one word are worked out in line.
[[gnu::always_inline]] inline void TimerController::tickLine() {
  const uint32_t uDelay = getDelay();
  // The input must enter before the head is read: with delay 0 it lands on the head itself and
  // leaves in this same tick. With delay 3 it enters at place 3 and is read at the head three
  // ticks later.
  if (isFirstParentActive()) setLineBit(uDelay);
  const uint32_t uHead = m_uLineHead;
  uint64_t& uWord = m_arrLineRing[uHead >> 6];
  const uint64_t uBit = uint64_t(1) << (uHead & 63);
  // Other peers move their line as well, but only for the lights; their output is not taken from
  // it.
  if (SharedCore::isServer()) m_bNextActive = (uWord & uBit) != 0;
  // The line moves one place towards bit 0: the place that held bit 0 becomes the last, clear.
  uWord &= ~uBit;
  // The head wraps from 2431 to 0. The bit just read had to be cleared first, because its place is
  // now place 2431 of the line and would come round again as a false signal.
  m_uLineHead = uHead + 1 == kLineBits ? 0 : uHead + 1;
  // The lights are taken after the move. Delay 0 must go to computeDisplay, since lightsInWord
  // needs at least one place; there the lights follow the active bit, which this tick has not
  // published yet.
  const uint16_t uMask = uDelay != 0 && uDelay <= 64 ? lightsInWord(headWord(), uDelay) : computeDisplay();
  if (uMask != m_uDisplayMask) m_bVisualsChanged = true;
  m_uDisplayMask = uMask;
}

ControllerBase::PassCall LogicController::getPassCall(uint8_t uPass) const {
  if (typeid(*this) == typeid(LogicController)) {
    if (uPass == FramePass::Tick)
      return [](ControllerBase& c, uint32_t) { static_cast<LogicController&>(c).tickGate(); };
    if (uPass == FramePass::PostTick)
      return
          [](ControllerBase& c, uint32_t) { static_cast<LogicController&>(c).LogicController::postTick(); };
  }
  return ActiveBitController::getPassCall(uPass);
}

ControllerBase::PassCall TimerController::getPassCall(uint8_t uPass) const {
  if (typeid(*this) == typeid(TimerController)) {
    if (uPass == FramePass::Tick)
      return [](ControllerBase& c, uint32_t) { static_cast<TimerController&>(c).tickLine(); };
    if (uPass == FramePass::PostTick)
      return
          [](ControllerBase& c, uint32_t) { static_cast<TimerController&>(c).TimerController::postTick(); };
  }
  return ActiveBitController::getPassCall(uPass);
}

void LeverController::onPlacedOnLift() {
  if (SharedCore::isServer() && isActive()) setActive(false);
}

void LeverController::readActiveBit(BitStream& stream) {
  // The bit is compared around the base read so that a state that repeats the same output makes no
  // sound.
  const bool bWas = isActive();
  ActiveBitController::readActiveBit(stream);
  if (bWas != isActive()) playToggleSound();
}

bool LeverController::getSoundPosition(Vec3& out) const {
  out = Vec3(0.0f);
  if (!m_pHostShape) return false;
  const Vec3i& pos = m_pHostShape->getPosition();
  const Vec3i& size = m_pHostShape->getSize();
  // This is the middle of the shape, at 0.25 units to a grid place: position 4 with size 2 gives
  // (4 + 1) x 0.25 = 1.25.
  const btVector3 local((float(pos.x) + float(size.x) * 0.5f) * 0.25f,
                        (float(pos.y) + float(size.y) * 0.5f) * 0.25f,
                        (float(pos.z) + float(size.z) * 0.5f) * 0.25f);
  out = Vec3(local.x(), local.y(), local.z());
  std::shared_ptr<RigidBody> pBody = m_pHostShape->getBody();
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      pBody && g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getId()) : nullptr;
  if (!pProxy) return false;
  const btVector3 world = pProxy->getWorldMatrix() * local;
  out = Vec3(world.x(), world.y(), world.z());
  return true;
}

namespace {
uint16_t hostWorld(const ControllerBase& controller) {
  std::shared_ptr<RigidBody> pBody = controller.getBody();
  return pBody ? pBody->getWorldId() : uint16_t(0xFFFF);
}
} // namespace

// The test for an empty list is needed because all_of is true over no elements: a switch without
// children still clicks.
void LeverController::playToggleSound() {
  // A switch that only feeds tone generators makes their sound alone.
  const bool bOnlyTones = !m_listChildControllers.empty() &&
                          std::all_of(m_listChildControllers.begin(), m_listChildControllers.end(),
                                      [](const std::shared_ptr<ControllerBase>& p) {
                                        return p->getControllerType() == ControllerType_Tone;
                                      });
  if (bOnlyTones || !g_rigworkAudioManager) return;
  Vec3 position;
  // The result is ignored on purpose of the fallback: without a body proxy the sound plays at the
  // local position, which getSoundPosition has already filled in.
  getSoundPosition(position);
  g_rigworkAudioManager->playEventAt(isActive() ? "Lever on" : "Lever off", position, hostWorld(*this),
                                     Vec3(0.0f), false);
}

void ButtonController::playToggleSound() {
  // Unlike the switch, a button falls silent as soon as one child is a tone generator, and it also
  // plays nothing when its world position is unknown.
  const bool bAnyTone = std::any_of(
      m_listChildControllers.begin(), m_listChildControllers.end(),
      [](const std::shared_ptr<ControllerBase>& p) { return p->getControllerType() == ControllerType_Tone; });
  if (bAnyTone || !g_rigworkAudioManager) return;
  Vec3 position;
  if (!getSoundPosition(position)) return;
  g_rigworkAudioManager->playEventAt(isActive() ? "Button on" : "Button off", position, hostWorld(*this),
                                     Vec3(0.0f), false);
}

// ---- logic gate ----

bool LogicController::combine(uint8_t uMode, uint32_t uParents, uint32_t uActive, bool bKeep) {
  // Without parents modes 0, 4 and 5 would otherwise come out true, since 0 equals 0 and 0 is
  // even, and an unconnected gate would be on.
  if (uParents == 0) return false;
  switch (uMode) {
  case 0:
    return uActive == uParents;
  case 1:
    return uActive > 0;
  case 2:
    // Over more than two parents this is parity, not "exactly one": three active parents out of
    // three give true, two give false.
    return (uActive & 1) != 0;
  case 3:
    return uActive != uParents;
  case 4:
    return uActive == 0;
  case 5:
    return (uActive & 1) == 0;
  default:
    return bKeep;
  }
}

void LogicController::tick() { tickGate(); }

void LogicController::onPlacedOnLift() {
  if (SharedCore::isServer() && isActive()) setActive(false);
}

bool LogicController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (!PartWindow::isAvailable())
    return g_rigworkPartGui &&
           g_rigworkPartGui->openWindow("$GAME_DATA/Gui/Layouts/Interactable/Interactable_LogicGate.layout",
                                        getId());
  GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openLogicGui, getId());
  if (pWindow == nullptr) return false;
  m_uSeenMode = m_uMode;
  // A choice not yet sent is shown in place of the host's mode. The bound keeps the index inside
  // the six names, as a pending mode read from a blueprint can be any byte.
  m_uWindowMode = std::min(m_bSettingsPending ? m_uPendingMode : m_uMode, kMaxMode);
  pWindow->setButtonState(kModeNames[m_uWindowMode], true);
  for (uint8_t uMode = 0; uMode <= kMaxMode; ++uMode)
    pWindow->setButtonCallback(kModeNames[uMode],
                               PartWindow::bind<LogicController>(getId(), [uMode](LogicController& gate) {
                                 // Showing the mode the gate has reports it again: that is no change.
                                 if (uMode == gate.m_uWindowMode) return;
                                 gate.m_uWindowMode = uMode;
                                 gate.setPendingMode(uMode);
                               }));
  return true;
}

void LogicController::updateVisuals(float) {
  GuiInterface* pWindow = m_partWindow.get();
  // While a choice is waiting to be sent the host's mode is out of date, and showing it would
  // throw the window back to the old button.
  if (pWindow == nullptr || m_bSettingsPending || m_uMode > kMaxMode || m_uSeenMode == m_uMode) return;
  // Both fields are set before the button is, so the callback it sets off finds its own mode
  // already shown and does not send the host's mode back as a new choice.
  m_uSeenMode = m_uWindowMode = m_uMode;
  pWindow->setButtonState(kModeNames[m_uMode], true);
}

void LogicController::writeJson(Json::Value& object) const {
  object["mode"] = uint32_t(m_uMode);
  object["active"] = isActive();
}

void LogicController::readJson(const Json::Value& object, uint16_t, int32_t,
                               const BlueprintConnections& connections) {
  // The mode goes the settings path: the host applies (and bounds) it.
  setPendingMode(PartJson::readByte(object, "mode", 0));
  assignActive(PartJson::readBool(object, "active", false));
}

// ---- timer ----

uint32_t TimerController::getDelay() const {
  // The largest regular setting, 59 seconds and 40 ticks, is 59 x 40 + 40 = 2400 and fits. The
  // bound matters for larger bytes, which would otherwise point past the last place, 2431.
  return std::min<uint32_t>(uint32_t(m_uSeconds) * 40u + m_uTicks, kLineBits - 1);
}

uint64_t TimerController::lineWordAt(uint32_t uBit) const {
  if (uBit >= kLineBits) return 0;
  const uint32_t uAt = ringBit(uBit);
  const uint32_t uWord = uAt >> 6, uShift = uAt & 63;
  uint64_t uBits = m_arrLineRing[uWord] >> uShift;
  // The rest comes from the next word, with word 0 after the last. With the head at 100, line bit
  // 0 is at word 1, shift 36: 28 bits come from word 1 and 36 from word 2. Shift 0 is left out
  // because shifting a 64-bit value by 64 is undefined.
  if (uShift != 0) uBits |= m_arrLineRing[uWord + 1 == kLineWords ? 0 : uWord + 1] << (64 - uShift);
  // Past the line's end the ring comes round to bit 0 again: those places are not on the line.
  if (const uint32_t uLeft = kLineBits - uBit; uLeft < 64) uBits &= (uint64_t(1) << uLeft) - 1;
  return uBits;
}

bool TimerController::anyLineBit(uint32_t uFirst, uint32_t uCount) const {
  // This has to come before the bound below, where the unsigned subtraction would wrap for a start
  // past the line.
  if (uFirst >= kLineBits) return false;
  uCount = std::min(uCount, kLineBits - uFirst);
  while (uCount > 0) {
    uint64_t uBits = lineWordAt(uFirst);
    // Only the last, partial step is masked: a count of 100 checks 64 bits, then 36. A full word
    // needs no mask, and building one would shift by 64.
    if (uCount < 64) uBits &= (uint64_t(1) << uCount) - 1;
    if (uBits != 0) return true;
    const uint32_t uStep = std::min<uint32_t>(uCount, 64);
    uFirst += uStep;
    uCount -= uStep;
  }
  return false;
}

bool TimerController::isLineEmpty() const {
  // Where the head stands does not matter here, so the ring is checked in memory order.
  return std::all_of(std::begin(m_arrLineRing), std::end(m_arrLineRing), [](uint64_t u) { return u == 0; });
}

void TimerController::getLineBytes(uint8_t (&arrBytes)[kLineBytes]) const {
  for (uint32_t w = 0; w < kLineWords; ++w) {
    // Reading through lineWordAt unrolls the ring, so the record starts at line bit 0 and does not
    // depend on the head.
    const uint64_t uBits = lineWordAt(w * 64);
    for (uint32_t b = 0; b < 8; ++b)
      arrBytes[w * 8 + b] = uint8_t(uBits >> (8 * b));
  }
}

void TimerController::setLineBytes(const uint8_t (&arrBytes)[kLineBytes]) {
  // With the head at 0, line bit i lives at ring bit i, so the words below can be stored as they
  // come.
  m_uLineHead = 0;
  for (uint32_t w = 0; w < kLineWords; ++w) {
    uint64_t uBits = 0;
    for (uint32_t b = 0; b < 8; ++b)
      uBits |= uint64_t(arrBytes[w * 8 + b]) << (8 * b);
    m_arrLineRing[w] = uBits;
  }
}

uint16_t TimerController::computeDisplay() const {
  const uint32_t d = getDelay();
  // Delay 0 has no places to divide among the lights, so all ten (1023) follow the output.
  if (d == 0) return isActive() ? 1023 : 0;
  if (d <= 64) return lightsInWord(headWord(), d);
  // From 10 places on, a light shows s places.
  const uint32_t s = d / 10;
  uint16_t uMask = 0;
  for (uint32_t k = 0; k < 10; ++k)
    if (anyLineBit(k * d / 10, s)) uMask |= uint16_t(1u << (9 - k));
  return uMask;
}

void TimerController::tick() { tickLine(); }

void TimerController::onPlacedOnLift() {
  if (!SharedCore::isServer()) return;
  // An idle timer is left alone, so lifting it does not mark it as changed.
  if (!isActive() && isLineEmpty()) return;
  clearLine();
  // The next output is cleared too, or the end of the tick could publish a value computed before
  // the line was emptied.
  m_bNextActive = false;
  assignActive(false);
  // The flags are raised even if the output was already off, because this point is also reached
  // when only the line held something.
  m_bActiveChanged = true;
  m_bVisualsChanged = true;
}

void TimerController::updateVisuals(float fDt) {
  // The countdown runs before the window check: hasSettingsChanged waits for it to reach 0, so a
  // value set just before the window closed is still sent.
  if (m_fGuiEchoTimer > 0.0f) m_fGuiEchoTimer = std::max(0.0f, m_fGuiEchoTimer - fDt);
  GuiInterface* pWindow = m_partWindow.get();
  if (pWindow == nullptr || m_bSecondsPending || m_bTicksPending || m_fGuiEchoTimer > 0.0f) return;
  if (m_uWindowSeconds != m_uSeconds) pWindow->setSliderPosition("Seconds", m_uWindowSeconds = m_uSeconds);
  if (m_uWindowTicks != m_uTicks) pWindow->setSliderPosition("Ticks", m_uWindowTicks = m_uTicks);
}

bool TimerController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (!PartWindow::isAvailable())
    return g_rigworkPartGui && g_rigworkPartGui->openWindow(
                                   "$GAME_DATA/Gui/Layouts/Interactable/Interactable_Timer.layout", getId());
  GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openTimerGui, getId());
  if (pWindow == nullptr) return false;
  // These record the host's values even where the slider shows a pending one, so updateVisuals can
  // tell when the host's value changes.
  m_uWindowTicks = m_uTicks;
  m_uWindowSeconds = m_uSeconds;
  pWindow->setSliderRange("Ticks", kMaxTicks + 1);
  pWindow->setSliderRangeLimit("Ticks", kMaxTicks + 1);
  pWindow->setSliderPosition("Ticks", m_bTicksPending ? m_uPendingTicks : m_uTicks);
  // Position 60 of this range is one past the largest value; the callback's clamp brings it back
  // to 59.
  pWindow->setSliderRange("Seconds", kMaxSeconds + 2);
  pWindow->setSliderRangeLimit("Seconds", kMaxSeconds + 2);
  pWindow->setSliderPosition("Seconds", m_bSecondsPending ? m_uPendingSeconds : m_uSeconds);
  // Values are kept within what the timer holds before they are sent; the host bounds them again.
  pWindow->setSliderCallback(
      "Ticks", PartWindow::bind<TimerController>(getId(), [](TimerController& timer, int32_t i) {
        timer.setPendingTicks(uint8_t(std::clamp<int32_t>(i, 0, kMaxTicks)));
      }));
  pWindow->setSliderCallback(
      "Seconds", PartWindow::bind<TimerController>(getId(), [](TimerController& timer, int32_t i) {
        timer.setPendingSeconds(uint8_t(std::clamp<int32_t>(i, 0, kMaxSeconds)));
      }));
  pWindow->setSliderRangeLimit("Seconds", kMaxSeconds + 1);
  return true;
}

void TimerController::setPendingSeconds(uint8_t uSeconds) {
  m_uPendingSeconds = std::min(uSeconds, kMaxSeconds);
  m_bSecondsPending = true;
  // Each move starts the wait again, so dragging the slider sends the value it rests on and not
  // each one it passes.
  m_fGuiEchoTimer = 0.1f;
}

// Both sliders share one wait, so moving one also holds back a pending value of the other.
void TimerController::setPendingTicks(uint8_t uTicks) {
  m_uPendingTicks = std::min(uTicks, kMaxTicks);
  m_bTicksPending = true;
  m_fGuiEchoTimer = 0.1f;
}

void TimerController::writeJson(Json::Value& object) const {
  // Only the applied delay and the output are written; signals still travelling along the line are
  // not.
  object["seconds"] = uint32_t(m_uSeconds);
  object["ticks"] = uint32_t(m_uTicks);
  object["active"] = isActive();
}

void TimerController::readJson(const Json::Value& object, uint16_t, int32_t iVersion,
                               const BlueprintConnections& connections) {
  uint32_t uSeconds = PartJson::readByte(object, "seconds", 0);
  uint32_t uTicks = PartJson::readByte(object, "ticks", 0);
  // Older blueprints counted ticks from 0.
  if (iVersion < 3) {
    // The shift adds one tick to the delay. 5 seconds and 40 ticks become 6 seconds and 1 tick,
    // 240 to 241 ticks; 12 ticks become 13. At 59 seconds and 40 ticks there is no room left, so
    // the value stays.
    if (uTicks == 40) {
      if (uSeconds < 59) {
        uTicks = 1;
        ++uSeconds;
      }
    } else {
      uTicks = std::min<uint32_t>(uTicks + 1, 255);
    }
  }
  // The host bounds the delay to the line again when it applies it.
  m_uPendingSeconds = uint8_t(std::min<uint32_t>(uSeconds, kMaxSeconds));
  m_uPendingTicks = uint8_t(std::min<uint32_t>(uTicks, kMaxTicks));
  // The flags are set directly, not through the slider setters, so the echo timer is not started
  // and the values can be sent without the 0.1 s wait.
  m_bSecondsPending = m_bTicksPending = true;
  assignActive(PartJson::readBool(object, "active", false));
}
