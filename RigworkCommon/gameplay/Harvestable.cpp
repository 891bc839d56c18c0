/*
 * Holds a harvestable's state and passes its events to its script. The setters compare before
 * storing and raise change flags, so repeating a value marks nothing. Collisions and interactions
 * are queued for the script, while the can-questions and actions call it at once through askScript
 * and use its boolean answer. Each script method first checks the manager and a positive script
 * reference, which askScript relies on.
 */
#include "gameplay/Harvestable.h"

#include "character/KinematicSeatComponent.h"
#include "core/Assert.h"
#include "gameplay/HarvestableData.h"
#include "network/NetObjManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

Harvestable::Harvestable(int32_t iId, uint16_t uWorldId) : NetObj(uint32_t(iId)) { m_uWorldId = uWorldId; }

Harvestable::Harvestable(uint32_t uId, bool bKinematic) : NetObj(uId), m_bKinematic(bKinematic) {}

Harvestable::Harvestable(int32_t iId, uint16_t uWorldId, const Uuid& type, const Vec3& position,
                         const Quat& rotation, const Vec3& scale, const Vec3& slopeNormal, bool bKinematic)
    : NetObj(uint32_t(iId)), m_uuid(type), m_vPosition(position), m_qRotation(rotation),
      m_vInitialPosition(position), m_qInitialRotation(rotation), m_vScale(scale), m_bKinematic(bKinematic) {
  m_uWorldId = uWorldId;
  if (!bKinematic && scale != Vec3(kSubdivideRatio))
    RW_ASSERT_TEXT("m_bKinematic || vScale == Vec3f( SubdivideRatio, SubdivideRatio, SubdivideRatio )");
  // A kinematic harvestable leaves the packed normal at its default; only the others store the
  // slope they stand on.
  if (!bKinematic) m_slopeNormal = packSlopeNormal(slopeNormal);
}

Harvestable::Harvestable(int32_t iId, uint16_t uWorldId, const Uuid& type, const Vec3& position,
                         const Quat& rotation, const Vec3& scale, const Vec3& slopeNormal,
                         std::shared_ptr<const HarvestableData> pData)
    : Harvestable(iId, uWorldId, type, position, rotation, scale, slopeNormal, pData && pData->m_bKinematic) {
  m_pHarvestableData = std::move(pData);
}

// Stores only x and y of the unit normal; z is rebuilt later as a positive root, so a normal that
// does not point upwards cannot be kept and becomes {0, 0}, which unpacks to straight up. For
// (0.6, 0, 0.8), x is 19660.2, stored as 19660. The negated comparisons also turn NaN away.
std::array<int16_t, 2> Harvestable::packSlopeNormal(const Vec3& n) {
  constexpr float kMin = 3.0518509e-5f; // 1 / 32767
  if (!(n.z > kMin) || !(glm::dot(n, n) > kMin)) return {0, 0};
  const Vec3 unit = glm::normalize(n);
  return {int16_t(std::round(unit.x * 32767.0f)), int16_t(std::round(unit.y * 32767.0f))};
}

Vec3 Harvestable::getSlopeNormal() const {
  const float x = float(m_slopeNormal[0]) / 32767.0f, y = float(m_slopeNormal[1]) / 32767.0f;
  // Rounding can push x² + y² slightly above 1 for a nearly level normal, and the clamp keeps the
  // root from becoming NaN.
  return Vec3(x, y, std::sqrt(std::max(0.0f, 1.0f - x * x - y * y)));
}

Harvestable::~Harvestable() = default;

void Harvestable::setColor(const Color& color) {
  if (color.r == m_vColour.r && color.g == m_vColour.g && color.b == m_vColour.b && color.a == m_vColour.a)
    return;
  m_vColour = color;
  m_bColorChanged = true;
}

void Harvestable::setUvFrameIndex(uint8_t uIndex) {
  if (uIndex == m_uUvFrameIndex) return;
  m_uUvFrameIndex = uIndex;
  m_bUvFrameChanged = true;
}

bool Harvestable::setPoseWeight(size_t uIndex, float fWeight) {
  if (uIndex >= m_vecPoseWeights.size()) return false;
  // NaN is held at 0 like any weight below the range.
  const float fClamped = fWeight > 0.0f ? std::min(fWeight, 1.0f) : 0.0f;
  // Compared after clamping, so asking for 1.5 on a weight already at 1 marks no change.
  if (m_vecPoseWeights[uIndex] != fClamped) {
    m_vecPoseWeights[uIndex] = fClamped;
    m_bPoseWeightsChanged = true;
  }
  return true;
}

// Weights that remain keep their values and added ones start at 0. The count must be set first,
// since setPoseWeight refuses an index beyond it.
void Harvestable::setPoseWeightCount(int32_t iCount) {
  m_vecPoseWeights.resize(size_t(std::clamp<int32_t>(iCount, 0, int32_t(kMaxPoseWeights))), 0.0f);
}

// Takes only what lies beyond the source's read position, counted in bits, so the parameters need
// not fill whole bytes.
void Harvestable::setParams(BitStream& source) {
  m_params.Reset();
  m_params.WriteBitsFrom(source, source.GetNumberOfUnreadBits());
}

bool Harvestable::createSeat(const Json::Value& seat) {
  if (!seat.isObject() || seat.empty()) return false;
  auto pSeat = std::make_unique<KinematicSeatComponent>();
  pSeat->readDefinition(int32_t(getId()), std::weak_ptr<const void>(getSelf()), seat);
  // The old seat is replaced only after the new one has read its definition; an empty or
  // non-object value leaves it in place. The seat gets a weak pointer, so it does not keep its
  // harvestable alive.
  m_pSeat = std::move(pSeat);
  return true;
}

void Harvestable::onCollision(const LuaCollisionArgs& args) const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0) return;
  const auto push = [&](const char* szName) {
    if (!classHasCallback(m_scriptClass, szName)) return;
    if (const LuaCallbackDescriptor* pDescriptor =
            LuaClassCallbacks::find(LuaScriptClassId::Harvestable, szName))
      g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
  };
  // The two sides are tested separately, so a class may have either callback. The server one is
  // queued first, and only where a net object manager exists.
  if (g_rigworkNetObjManager) push("server_onCollision");
  push("client_onCollision");
}

namespace {

// One instant call of the harvestable's script that answers a boolean; bDefault when the class
// lacks the callback or the call cannot run.
bool askScript(const HarvestableScriptClass& scriptClass, int32_t iScriptRef, const char* szName,
               const void* pArgs, uint32_t uSize, bool bDefault) {
  if (!classHasCallback(scriptClass, szName)) return bDefault;
  const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(LuaScriptClassId::Harvestable, szName);
  if (!pDescriptor || !g_rigworkLuaManager->callInstantCallback(*pDescriptor, iScriptRef, uSize, pArgs))
    return bDefault;
  return g_rigworkLuaManager->vm().SoftPop<bool>(bDefault);
}

} // namespace

// Without a script instance the answer is no, even if m_bCanInteract is set. That member decides
// only when the class lacks the callback or the call fails.
bool Harvestable::canInteract(int32_t iCharacterId) const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0) return false;
  return askScript(m_scriptClass, m_iScriptRef, "client_canInteract", &iCharacterId, sizeof(iCharacterId),
                   m_bCanInteract);
}

bool Harvestable::canErase() const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0) return false;
  return askScript(m_scriptClass, m_iScriptRef, "client_canErase", nullptr, 0, m_bRemovable);
}

// Here the answer without a script is true, unlike the can-questions. Press and release share one
// callback, told apart by the second field: 1 or 0.
bool Harvestable::onActionPressed(int32_t iAction) const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0) return true;
  const LuaActionArgs args{iAction, 1};
  return askScript(m_scriptClass, m_iScriptRef, "client_onAction", &args, sizeof(args), true);
}

bool Harvestable::onActionReleased(int32_t iAction) const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0) return true;
  const LuaActionArgs args{iAction, 0};
  return askScript(m_scriptClass, m_iScriptRef, "client_onAction", &args, sizeof(args), true);
}

bool Harvestable::onInteract(int32_t iCharacterId, bool bPressed) const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0 || !classHasCallback(m_scriptClass, "client_onInteract"))
    return false;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Harvestable, "client_onInteract");
  if (!pDescriptor) return false;
  const LuaInteractArgs args{iCharacterId, uint8_t(bPressed ? 1 : 0)};
  // Queued, so the true below means the script will be told, not that it accepted the interaction.
  g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
  return true;
}
