// 200 animated characters blended per frame (the movement blender setting the states, the skeleton
// evaluating every active state over every bone, the part's skinning matrices written) against a
// plain loop doing the same matrix maths over the same bones: per bone the bind pose, the same
// number of weighted states (slerp from identity, weighted translation), the model matrix from the
// parent's and the skinning matrix against the bone's offset. Goal: within 1.5x.
#include "Resources/AnimationCollection.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "renderer/Renderable.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCharacters = 200;
constexpr int kBones = 64;
constexpr float kFrame = 1.0f / 60.0f;

const char* const kStates[] = {"idle",     "run",         "run_left",     "run_right",     "run_bwd",
                               "sprint",   "crouch_idle", "crouch_fwd",   "jump",          "jump_land",
                               "jump_up",  "jump_down",   "shuffle_left", "shuffle_right", "swim_idle",
                               "swim_fwd", "spine_turn"};

// A character skeleton of 64 bones (a spine chain with limbs and fingers), every bone animated by
// every state with two keys.
struct BenchRig {
  BenchRig() {
    resource.m_pBones.resize(kBones);
    resource.m_pNodes.resize(kBones);
    const char* const named[] = {"root_jnt",   "jnt_spine1", "jnt_spine2",
                                 "jnt_spine3", "jnt_neck",   "jnt_head"};
    for (int i = 0; i < kBones; ++i) {
      SkeletonBone& bone = resource.m_pBones[size_t(i)];
      bone.name = i < 6 ? named[i] : "jnt_" + std::to_string(i);
      bone.uNameHash = SkeletonResource::hashName(bone.name);
      bone.setLocalPose(i == 0 ? Vec3(0.0f) : Vec3(0.0f, 0.1f, 0.2f), Quat(1, 0, 0, 0), Vec3(1.0f));
      if (i > 0) {
        const int iParent = i < 6 ? i - 1 : (i % 7 == 0 ? 3 : i - 1);
        bone.pParent = &resource.m_pBones[size_t(iParent)];
        resource.m_pBones[size_t(iParent)].vecChildren.push_back(&bone);
      }
    }
    for (int i = 0; i < kBones; ++i) {
      Vec3 model(0.0f);
      for (const SkeletonBone* p = &resource.m_pBones[size_t(i)]; p; p = p->pParent)
        model += p->translation;
      SkeletonNode& node = resource.m_pNodes[size_t(i)];
      node.name = resource.m_pBones[size_t(i)].name;
      node.uNameHash = resource.m_pBones[size_t(i)].uNameHash;
      const glm::mat4 inverseBind = glm::translate(glm::mat4(1.0f), -model);
      std::memcpy(node.matrix, &inverseBind[0][0], 64);
    }
    resource.m_pRootBone = &resource.m_pBones[0];
    resource.m_uBoneCount = resource.m_uNodeCount = kBones;
    times = {0.0f, 1.0f};
    for (const char* szState : kStates) {
      Animation& animation = collection.m_mapAnimations[SkeletonResource::hashName(szState)];
      animation.m_uNameHash = SkeletonResource::hashName(szState);
      animation.m_fDuration = 1.0f;
      for (int i = 0; i < kBones; ++i) {
        rotations.push_back({glm::angleAxis(0.0f, Vec3(1, 0, 0)), glm::angleAxis(0.3f, Vec3(1, 0, 0))});
        positions.push_back(
            {resource.m_pBones[size_t(i)].translation, resource.m_pBones[size_t(i)].translation});
        tracks.emplace_back();
        AnimationTrack& track = tracks.back();
        track.m_uRotationCount = 2;
        track.m_pRotationTimes = times.data();
        track.m_pRotations = rotations.back().data();
        track.m_uPositionCount = 2;
        track.m_pPositionTimes = times.data();
        track.m_pPositions = positions.back().data();
        animation.m_mapTracks[resource.m_pBones[size_t(i)].uNameHash] = &track;
      }
    }
    renderable = std::make_shared<Renderable>(Renderable::Characters, 1, 1);
  }
  SkeletonResource resource;
  AnimationCollection collection;
  std::array<float, 2> times;
  std::deque<std::array<Quat, 2>> rotations;
  std::deque<std::array<Vec3, 2>> positions;
  std::deque<AnimationTrack> tracks;
  std::shared_ptr<Renderable> renderable;
};

BenchRig& rig() {
  static BenchRig s_rig;
  return s_rig;
}

// Characters walking ahead at different phases.
std::vector<std::unique_ptr<AnimatedCharacter>> makeCharacters() {
  std::vector<std::unique_ptr<AnimatedCharacter>> vec;
  for (int i = 0; i < kCharacters; ++i) {
    auto pMesh = std::make_shared<AnimatedMesh>();
    pMesh->setPart(0, AnimatedMesh::PartSource{rig().renderable, &rig().resource, &rig().collection});
    pMesh->rebuildSkeleton();
    auto pAnimated = std::make_unique<AnimatedCharacter>();
    pAnimated->initialise(pMesh, false, 0, false);
    pAnimated->m_pMovement->m_bOnGround = true;
    pAnimated->m_pShared->m_movementDirection = Vec3(0.3f, 0.9f, 0.0f);
    for (int f = 0; f < 60 + i; ++f)
      pAnimated->update(kFrame);
    vec.push_back(std::move(pAnimated));
  }
  return vec;
}

// The states a walking character of the rig blends (active, with tracks and weight).
int activeStates(AnimatedCharacter& animated) {
  int iActive = 0;
  for (const SkeletonAnimation& s : animated.getMesh()->getSkeleton()->getAnimations())
    iActive += s.bActive && s.hasTracks() && s.fWeight > 0.0f;
  return iActive;
}

void BM_AnimatedCharacters(benchmark::State& state) {
  std::vector<std::unique_ptr<AnimatedCharacter>> vecCharacters = makeCharacters();
  for (auto _ : state)
    for (auto& pAnimated : vecCharacters)
      pAnimated->update(kFrame);
  state.counters["active states"] = activeStates(*vecCharacters[0]);
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_AnimatedCharacters)->Unit(benchmark::kMicrosecond);

// The same maths by hand: per character, per bone, the bind pose, three weighted states sampled from
// their two keys, the model matrix and the skinning matrix.
void BM_PlainBlendLoop(benchmark::State& state) {
  struct Plain {
    std::vector<glm::mat4> vecModel, vecSkin;
    float fTime = 0.0f;
  };
  std::vector<Plain> vecPlain(kCharacters);
  std::vector<int> vecParent(kBones, -1);
  std::vector<glm::mat4> vecOffset(kBones);
  for (int i = 0; i < kBones; ++i) {
    if (rig().resource.m_pBones[size_t(i)].pParent)
      vecParent[size_t(i)] = int(rig().resource.m_pBones[size_t(i)].pParent - rig().resource.m_pBones.data());
    std::memcpy(&vecOffset[size_t(i)][0][0], rig().resource.m_pNodes[size_t(i)].matrix, 64);
  }
  for (int c = 0; c < kCharacters; ++c) {
    vecPlain[size_t(c)].vecModel.resize(kBones);
    vecPlain[size_t(c)].vecSkin.resize(kBones);
    vecPlain[size_t(c)].fTime = 0.01f * float(c);
  }
  // As many weighted states as the engine's walking character blends.
  const int kActive = activeStates(*makeCharacters()[0]);
  const std::vector<float> arrWeights(size_t(kActive), 0.5f);
  const Quat identity(1, 0, 0, 0);
  for (auto _ : state) {
    for (Plain& plain : vecPlain) {
      plain.fTime = std::fmod(plain.fTime + kFrame, 1.0f);
      for (int b = 0; b < kBones; ++b) {
        const SkeletonBone& bone = rig().resource.m_pBones[size_t(b)];
        Quat rotation = bone.rotation;
        Vec3 translation = bone.translation;
        for (int s = 0; s < kActive; ++s) {
          const AnimationTrack& track = rig().tracks[size_t(s * kBones + b)];
          const Quat r = glm::slerp(track.m_pRotations[0], track.m_pRotations[1], plain.fTime);
          const Vec3 p = glm::mix(track.m_pPositions[0], track.m_pPositions[1], plain.fTime);
          rotation = rotation * glm::slerp(identity, bone.inverseRotation * r, arrWeights[size_t(s)]);
          translation += arrWeights[size_t(s)] * (p - bone.translation);
        }
        glm::mat4 local = glm::mat4_cast(rotation);
        local[3] = Vec4(translation, 1.0f);
        plain.vecModel[size_t(b)] =
            vecParent[size_t(b)] < 0 ? local : plain.vecModel[size_t(vecParent[size_t(b)])] * local;
        plain.vecSkin[size_t(b)] = plain.vecModel[size_t(b)] * vecOffset[size_t(b)];
      }
      benchmark::DoNotOptimize(plain.vecSkin.data());
    }
  }
  state.counters["active states"] = kActive;
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_PlainBlendLoop)->Unit(benchmark::kMicrosecond);

} // namespace
