#pragma once
// A small skeleton made in memory, for the suites that pose bones: a root "j_root" one unit along x
// with a lid "j_lid" four units above it, and two animations: "open" lifts the lid by four units
// over two key units, "tip" turns the root 90 degrees about x (one key).
#include "Resources/AnimationCollection.h"
#include "Resources/SkeletonResource.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <vector>

struct TestSkeleton {
  TestSkeleton() {
    resource.m_pBones.resize(2);
    SkeletonBone& root = resource.m_pBones[0];
    SkeletonBone& lid = resource.m_pBones[1];
    root.name = "j_root";
    root.uNameHash = SkeletonResource::hashName(root.name);
    root.translation = Vec3(1.0f, 0.0f, 0.0f);
    lid.name = "j_lid";
    lid.uNameHash = SkeletonResource::hashName(lid.name);
    lid.translation = Vec3(0.0f, 0.0f, 4.0f);
    lid.pParent = &root;
    root.vecChildren.push_back(&lid);
    resource.m_pRootBone = &root;
    resource.m_uBoneCount = 2;

    lift.m_uPositionCount = 2;
    lift.m_pPositionTimes = arrLiftTimes.data();
    lift.m_pPositions = arrLiftPositions.data();
    Animation& open = collection.m_mapAnimations[SkeletonResource::hashName("open")];
    open.m_uNameHash = SkeletonResource::hashName("open");
    open.m_fDuration = 2.0f;
    open.m_mapTracks[lid.uNameHash] = &lift;

    turn.m_uRotationCount = 1;
    turn.m_constantPosition = root.translation;
    turn.m_constantRotation = glm::angleAxis(glm::radians(90.0f), Vec3(1.0f, 0.0f, 0.0f));
    Animation& tip = collection.m_mapAnimations[SkeletonResource::hashName("tip")];
    tip.m_uNameHash = SkeletonResource::hashName("tip");
    tip.m_fDuration = 1.0f;
    tip.m_mapTracks[root.uNameHash] = &turn;
  }
  TestSkeleton(const TestSkeleton&) = delete;
  TestSkeleton& operator=(const TestSkeleton&) = delete;

  SkeletonResource resource;
  AnimationCollection collection;
  AnimationTrack lift, turn;
  std::array<float, 2> arrLiftTimes{0.0f, 2.0f};
  std::array<Vec3, 2> arrLiftPositions{Vec3(0.0f, 0.0f, 4.0f), Vec3(0.0f, 0.0f, 8.0f)};
};
