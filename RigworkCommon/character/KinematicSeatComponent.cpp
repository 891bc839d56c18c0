/*
 * Reads a seat's JSON definition into bone poses and ties a character to the seat through that
 * character's harvestable lock. readDefinition must run before seat, which relies on the owner id
 * and the watched owner it stores. From seat until unseat a shared reference keeps the user alive.
 */
#include "character/KinematicSeatComponent.h"

#include "character/Character.h"
#include "core/Assert.h"

#include <json/value.h>

namespace {

// Accepts an array or an object with x, y and z; a missing or non-numeric component stays 0, so
// [1, "a", 2] reads as (1, 0, 2).
Vec3 readVec3(const Json::Value& value) {
  Vec3 v(0.0f);
  if (value.isArray()) {
    for (Json::ArrayIndex i = 0; i < 3 && i < value.size(); ++i)
      if (value[i].isNumeric()) v[int(i)] = value[i].asFloat();
  } else if (value.isObject()) {
    const char* const kNames[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
      if (value[kNames[i]].isNumeric()) v[i] = value[kNames[i]].asFloat();
  }
  return v;
}

// Tested first because asBool throws on a value it cannot convert.
bool readFlag(const Json::Value& value) {
  return value.isConvertibleTo(Json::booleanValue) && value.asBool();
}

} // namespace

bool KinematicSeatComponent::readDefinition(int32_t iOwnerId, std::weak_ptr<const void> pOwner,
                                            const Json::Value& seat) {
  m_iOwnerId = iOwnerId;
  m_pOwner = std::move(pOwner);
  if (!seat.isObject()) return true;
  const Json::Value& jBones = seat["bones"];
  if (jBones.isArray()) {
    for (const Json::Value& jBone : jBones) {
      if (!jBone.isObject() || !jBone["name"].isString()) continue;
      const std::string sName = jBone["name"].asString();
      if (sName.empty()) continue;
      SeatBonePose pose;
      // Four grid units make one world unit: 2 becomes 0.5.
      pose.offset = readVec3(jBone["offset"]) * 0.25f;
      pose.bFreeRotation = readFlag(jBone["freeRotation"]);
      pose.bSteers = readFlag(jBone["steers"]);
      m_mapBones[sName] = pose;
    }
  }
  if (seat["ragdollFile"].isString()) m_sRagdollFile = seat["ragdollFile"].asString();
  return true;
}

void KinematicSeatComponent::seat(const std::shared_ptr<Character>& pCharacter) {
  if (!pCharacter) {
    RW_ASSERT_TEXT("pUser");
    return;
  }
  m_pUser = pCharacter;
  const bool bSuccess = m_pUser->updateHarvestableLock(m_pOwner.expired() ? -1 : m_iOwnerId);
  if (!bSuccess) RW_ASSERT_TEXT("bSuccess");
}

void KinematicSeatComponent::unseat() {
  if (!m_pUser) {
    RW_ASSERT_TEXT("m_pUser");
    return;
  }
  // The lock is released before the reset, which may drop the last reference.
  const bool bSuccess = m_pUser->updateHarvestableLock(-1);
  if (!bSuccess) RW_ASSERT_TEXT("bSuccess");
  m_pUser.reset();
}
