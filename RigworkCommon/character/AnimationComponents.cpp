#include "character/AnimationComponents.h"

#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/CharacterSeatHooks.h"

#include "core/Log.h"
#include "core/Util.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace {

void readNames(const Json::Value& list, std::vector<std::string>& out) {
  if (list.isString()) out.push_back(list.asString());
  if (!list.isArray()) return;
  for (const Json::Value& v : list) {
    if (v.isString())
      out.push_back(v.asString());
    else if (v.isObject() && v["name"].isString())
      out.push_back(v["name"].asString());
  }
}

} // namespace

void CharacterMovementEffects::load(const std::string& sPath) {
  m_arrStateEffects = {};
  m_arrEventEffects = {};
  if (sPath.empty()) return;
  Json::Value doc;
  if (!loadJsonFile(sPath, doc) || !doc.isObject()) return;
  for (size_t i = 0; i < 5; ++i) {
    const Json::Value& state = doc[kStateNames[i]];
    if (!state.isObject()) continue;
    readNames(state["sustainedEffects"], m_arrStateEffects[i].m_vecSustainedEffects);
    readNames(state["frameEffects"], m_arrStateEffects[i].m_vecFrameEffects);
  }
  for (size_t i = 0; i < 4; ++i)
    if (doc[kEventNames[i]].isString()) m_arrEventEffects[i] = doc[kEventNames[i]].asString();
}

void RagDoll3::placeBones(const std::vector<std::string>& vecBoneNames, const SeatPose& pose) {
  m_sRagdollFile = pose.sRagdollFile;
  placeInto(m_mapPlacedBones, vecBoneNames, pose, m_bSteeringWarned);
}

void RagDoll3::placeInto(std::map<std::string, PlacedBone>& mapOut,
                         const std::vector<std::string>& vecBoneNames, const SeatPose& pose,
                         bool& bSteeringWarned) {
  mapOut.clear();
  const float fAxisLength = glm::length(pose.wheelAxis);
  const bool bWheel = pose.bSteering && fAxisLength > 1e-6f && std::isfinite(pose.fWheelAngle);
  const Quat wheel =
      bWheel ? glm::angleAxis(pose.fWheelAngle, pose.wheelAxis / fAxisLength) : Quat(1, 0, 0, 0);
  for (const std::string& sName : vecBoneNames) {
    auto it = pose.mapBones.find(sName);
    if (it == pose.mapBones.end()) continue;
    const SeatBonePose& bone = it->second;
    PlacedBone placed;
    placed.position = bone.offset;
    placed.bKeepRotation = bone.bFreeRotation;
    if (bone.bSteers) {
      if (bWheel)
        placed.position = pose.wheelPivot + wheel * (bone.offset - pose.wheelPivot);
      else if (!pose.bSteering && !bSteeringWarned) {
        bSteeringWarned = true;
        RW_LOG_WARNING("Shape { ", pose.shapeUuid.toString(),
                       " } skeleton is affected by steering but has no steering component");
      }
    }
    mapOut[sName] = placed;
  }
}

void RagDoll3::setPinSeat(std::shared_ptr<ControllerBase> pSeat, std::vector<std::string> vecBoneNames) {
  m_pPinSeat = std::move(pSeat);
  m_vecPinBones = std::move(vecBoneNames);
  m_pinPose = SeatPose();
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  m_bPinPosed =
      m_pPinSeat && hooks.fnSeatPose && hooks.fnSeatPose(*m_pPinSeat, SeatPoseReader::PhysicsStep, m_pinPose);
  // Without a skeleton's bone list every bone the seat names is pinned.
  if (m_bPinPosed && m_vecPinBones.empty())
    for (const auto& [sName, bone] : m_pinPose.mapBones)
      m_vecPinBones.push_back(sName);
}

void RagDoll3::updatePins(int32_t iStepIndex) {
  if (!m_bPinPosed) return;
  if (m_pinPose.pSteppedWheelAngle != nullptr) m_pinPose.fWheelAngle = *m_pinPose.pSteppedWheelAngle;
  placeInto(m_mapPinnedBones, m_vecPinBones, m_pinPose, m_bPinSteeringWarned);
  m_iPinnedStep = iStepIndex;
}
