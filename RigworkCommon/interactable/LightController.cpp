// Point and spot lights: their colour from the host shape, the luminance from the window, the on
// state from a spot light's parent, and the spot light's effect with its colour and luminance.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "interactable/PartGui.h"
#include "interactable/PartJson.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// A blueprint is outside input: a present key of the wrong type, or a negative number, refuses it.
uint8_t readUnsignedByte(const Json::Value& object, const char* szKey, uint8_t uDefault) {
  // Indexing a JSON value that is not an object is an error in the library, so such input is read
  // as null. A missing key and an explicit null both give the default.
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (v.isNull()) return uDefault;
  if (!v.isNumeric() || v.isBool())
    throw std::invalid_argument(std::string("\"") + szKey + "\" must be a number");
  // Written as a negated comparison so that a NaN, for which every comparison is false, is refused
  // along with negative numbers.
  if (!(v.asDouble() >= 0.0))
    throw std::invalid_argument(std::string("\"") + szKey + "\" must not be negative");
  return PartJson::readByte(object, szKey, uDefault);
}

// Red sits in the top byte and alpha in the lowest, each scaled to 0..1: 0xFF8000FF gives about
// (1, 0.5, 0, 1).
Vec4 colorValue(uint32_t uRgba) {
  return Vec4(float((uRgba >> 24) & 0xFF) / 255.0f, float((uRgba >> 16) & 0xFF) / 255.0f,
              float((uRgba >> 8) & 0xFF) / 255.0f, float(uRgba & 0xFF) / 255.0f);
}

} // namespace

// The light creates its effect itself, in tick or setupPreview, and ends it explicitly here. The
// pointer is null if neither ever made one.
LightController::~LightController() {
  if (m_pEffect) m_pEffect->destroy();
}

bool LightController::loadDefinition(const Json::Value& definition) {
  m_uLuminance = PartJson::readByte(definition, "defaultLuminance", 50);
  return true;
}

// The name read here decides whether there is an effect at all: tick and setupPreview create none
// while it is empty. An "effect" that is not a string leaves the name as it was.
bool SpotLightController::loadDefinition(const Json::Value& definition) {
  LightController::loadDefinition(definition);
  const Json::Value& effect = definition.isObject() ? definition["effect"] : Json::Value::nullSingleton();
  if (effect.isString()) m_effectName = effect.asString();
  return true;
}

void LightController::setChanged() {
  // Shape colours pass through reversed() wherever they enter this class, so m_uColor and
  // m_uDefaultColor share one byte order and can be compared directly. Without a host shape the
  // last colour stays.
  if (m_pHostShape) m_uColor = reversed(m_pHostShape->getColor());
  ControllerBase::setChanged();
}

void LightController::refreshEffectParameters() const {
  if (!m_pEffect) return;
  // An unpainted light, whose colour equals the shape's default, shines in the effect's own
  // colour; a painted one shines in its paint.
  const uint32_t c = m_uColor == m_uDefaultColor ? m_uEffectColor : m_uColor;
  m_pEffect->setParameter("color", colorValue(c));
  // Luminance is kept in percent and the effect takes a fraction, so 50 becomes 0.5.
  m_pEffect->setParameter("luminance", float(m_uLuminance) * 0.01f);
}

// Learns the two colours refreshEffectParameters chooses between. It needs the effect to exist
// already, because the effect's colour comes from its definition; the shape's default is handed
// over as the fallback.
void LightController::takeEffectColors(const Uuid& uuid) {
  m_uDefaultColor = m_uEffectColor =
      g_rigworkShapeManager ? reversed(g_rigworkShapeManager->getDefaultColor(uuid)) : 0u;
  if (m_pEffect && m_pEffect->getDefinition()) {
    m_uEffectColor = getEffectParameterDefault(m_pEffect->getDefinition(), "color", m_uDefaultColor);
    refreshEffectParameters();
  } else {
    m_uEffectColor = 0;
  }
}

// Returns false and moves nothing when the shape, its body, the body's proxy or the effect is
// missing.
bool LightController::placeEffect() {
  std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  std::shared_ptr<BodyPhysicsProxy> pProxy = pBody && g_rigworkCreationManager
                                                 ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                                 : nullptr;
  if (!m_pEffect || !pProxy) return false;
  // The part's transform within the body is applied first and the body's world transform second;
  // swapping the factors would swing the light around the wrong origin.
  const btTransform pose = pProxy->computeBodyWorldMatrix() * partLocalTransform(*m_pHostShape);
  const btVector3& o = pose.getOrigin();
  const btQuaternion q = pose.getRotation();
  m_pEffect->setPosition(Vec3(o.x(), o.y(), o.z()));
  // Quat takes w first, while Bullet's quaternion constructor takes it last, so the parts are
  // passed by name and not in Bullet's order.
  m_pEffect->setRotation(Quat(q.w(), q.x(), q.y(), q.z()));
  return true;
}

void LightController::tick() {
  std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  // The effect is made on the first tick that finds a body, since the body supplies the world id.
  // Later ticks skip this block because m_pEffect is set.
  if (!m_pEffect && !m_effectName.empty() && pBody && g_rigworkEffectManager) {
    m_uColor = reversed(m_pHostShape->getColor());
    m_pEffect =
        g_rigworkEffectManager->createEffect(m_effectName, pBody->getWorldId(), false, EffectHost::None, -1);
    // Placed and coloured before the start further down, so the light does not first show at the
    // wrong spot. On a static body updateVisuals does not move it again.
    placeEffect();
    takeEffectColors(m_pHostShape->getUuid());
  }
  const bool bWasOn = m_bOn;
  std::shared_ptr<ControllerBase> pParent = getFirstParent();
  // A light without a parent is on; with one it follows the parent's active state.
  m_bOn = pParent ? pParent->isActive() : true;
  if (m_pEffect) {
    if (!m_bOn)
      m_pEffect->stop();
    else if (!m_pEffect->isPlaying())
      m_pEffect->start(0.0f);
  }
  if (m_bOn != bWasOn) m_bVisualsChanged = true;
  m_bStaticBody = pBody && pBody->isStaticBody();
}

void LightController::updateVisuals(float) {
  // m_bStaticBody comes from the last tick. Lights on moving bodies are placed again each frame to
  // follow the drawn body.
  if (!m_bStaticBody && m_pEffect) placeEffect();
  GuiInterface* pWindow = m_partWindow.get();
  // While this player's own choice is pending the slider is left alone, so the old luminance does
  // not pull it back. m_uWindowLuminance remembers the last value handled, so an unchanged
  // luminance does not set the slider again.
  if (pWindow == nullptr || m_bPendingSettings || m_uWindowLuminance == m_uLuminance) return;
  m_uWindowLuminance = m_uLuminance;
  pWindow->setSliderPosition("Slider", std::max<uint8_t>(m_uLuminance, 10) / 10);
}

bool LightController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (PartWindow::isAvailable()) {
    GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openLightGui, getId());
    if (pWindow == nullptr) return false;
    m_uWindowLuminance = m_uLuminance;
    pWindow->setSliderRange("Slider", 10);
    pWindow->setSliderRangeLimit("Slider", 10);
    pWindow->setSliderPosition(
        "Slider", std::max<uint8_t>(m_bPendingSettings ? m_uPendingLuminance : m_uLuminance, 10) / 10);
    pWindow->setSliderCallback(
        "Slider", PartWindow::bind<LightController>(getId(), [](LightController& light, int32_t iStep) {
          // Clamped while still signed, so a negative step becomes 0 and not a huge number that
          // onSliderChanged would cap to full brightness.
          light.onSliderChanged(uint32_t(std::clamp(iStep, 0, 9)));
        }));
    return true;
  }
  if (!g_rigworkPartGui || !g_rigworkPartGui->openWindow("InteractableLightGui", getId())) return false;
  g_rigworkPartGui->setWidget(getId(), "Slider", "range", 10u);
  g_rigworkPartGui->setWidget(getId(), "Slider", "rangeLimit", 10u);
  // The inverse of onSliderChanged: luminance 50 gives position 4, and step 4 gives 50 again.
  // Values below 10 are raised to 10 first, so the subtraction cannot go below 0.
  g_rigworkPartGui->setWidget(getId(), "Slider", "position",
                              uint32_t(std::max<uint8_t>(m_uLuminance, 10) / 10 - 1));
  return true;
}

// Steps 0 to 9 become 10 to 100 percent, so the slider cannot turn a light fully dark. Only the
// pending value changes here; m_uLuminance follows when readSettings takes the record in.
void LightController::onSliderChanged(uint32_t uStep) {
  m_uPendingLuminance = uint8_t((std::min<uint32_t>(uStep, 9) + 1) * 10);
  m_bPendingSettings = true;
}

// A record too short to read returns false and leaves the luminance as it was. After a good read,
// setChanged also takes the host shape's colour anew.
bool LightController::readSettings(BitStream& stream, uint64_t) {
  uint8_t uLuminance = 0;
  if (!stream.Read(uLuminance)) return false;
  // The window gives 10 to 100; a record beyond full is full.
  m_uLuminance = std::min<uint8_t>(uLuminance, 100);
  setChanged();
  return true;
}

// Colour first, then luminance: readClassState reads them in this order, so both must change
// together. The refresh at the end brings the writing machine's own effect up to date.
void LightController::writeClassState(BitStream& stream, bool, bool) const {
  stream.Write(m_uColor);
  stream.Write(m_uLuminance);
  refreshEffectParameters();
}

void LightController::readClassState(BitStream& stream, bool) {
  stream.Read(m_uColor);
  stream.Read(m_uLuminance);
  refreshEffectParameters();
}

void LightController::writeJson(Json::Value& object) const {
  char szColor[8];
  // Alpha is dropped: 0xFF8000FF is written as "FF8000". The six digits and the terminator take 7
  // of the buffer's 8 bytes.
  std::snprintf(szColor, sizeof(szColor), "%02X%02X%02X", unsigned(m_uColor >> 24),
                unsigned((m_uColor >> 16) & 0xFF), unsigned((m_uColor >> 8) & 0xFF));
  object["color"] = szColor;
  object["luminance"] = uint32_t(m_uLuminance);
}

void LightController::readJson(const Json::Value& object, uint16_t, int32_t,
                               const BlueprintConnections& connections) {
  const Json::Value& color = object.isObject() ? object["color"] : Json::Value::nullSingleton();
  if (!color.isNull() && !color.isString()) throw std::invalid_argument("\"color\" must be a string");
  m_uPendingColor = reversed(parseColorHex(color.isString() ? color.asString() : std::string()));
  // A missing luminance keeps the current one, which loadDefinition may have set; 150 is held to
  // 100. A bad value throws here, before anything is marked pending.
  m_uPendingLuminance = std::min<uint8_t>(readUnsignedByte(object, "luminance", m_uLuminance), 100);
  // The values are stored both as pending settings and as the current state, so the light has them
  // at once and does not wait for the settings to come back.
  m_bPendingSettings = true;
  m_uLuminance = m_uPendingLuminance;
  m_uColor = m_uPendingColor;
}

void SpotLightController::writeJson(Json::Value& object) const {
  LightController::writeJson(object);
  object["coneAngle"] = uint32_t(m_uConeAngle);
}

void SpotLightController::readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                                   const BlueprintConnections& connections) {
  LightController::readJson(object, uWorldId, iVersion, connections);
  // A missing angle becomes 0 and does not keep an earlier value, unlike the luminance.
  m_uConeAngle = readUnsignedByte(object, "coneAngle", 0);
}

// Shows the light without a body or a tick: colour and uuid come from the caller, and the effect
// starts at once with no parent asked. If the effect already exists, a further call stores the
// colour and returns.
void LightController::setupPreview(const Uuid& uuid, uint32_t uShapeColor) {
  m_uColor = reversed(uShapeColor);
  if (m_pEffect || m_effectName.empty() || !g_rigworkEffectManager) return;
  m_pEffect = g_rigworkEffectManager->createEffect(m_effectName, 1, false, EffectHost::None, -1);
  takeEffectColors(uuid);
  m_pEffect->start(0.0f);
}
