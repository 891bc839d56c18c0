/*
 * The constructor builds everything once, in an order its steps depend on: bones and their parent
 * links first, then the nodes that add up each parent chain, then the animations, whose tracks
 * read a bone's rest translation. These pieces refer to each other by raw pointers into the
 * struct's own containers, so the containers must not move their elements afterwards. Bones,
 * nodes, animations and an animation's tracks are all identified by SkeletonResource::hashName of
 * a name. makeMesh then hands the finished data to a new AnimatedMesh and can be called more than
 * once on one rig.
 */
#pragma once
// A small character skeleton made in memory for the animation suites: a root, the spine chain up to
// the head with hair, an arm on the upper spine and a leg on the root, mesh bones for each (their
// inverse bind matrices), and one animation for every movement, seat and turn state the animated
// character plays. Each animation turns the arm and the leg by an angle of its own about x, so a
// pose tells which states played; "jump" lasts 0.5, "jump_land" 0.4, "spine_turn" 2, the rest 1.
#include "Resources/AnimationCollection.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "renderer/Renderable.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Owns the skeleton and the animations that its meshes are given by address, so keep a rig alive
// for as long as a mesh made from it may still read them.
struct CharacterRig {
  // Each entry is a bone's name and its parent's name. A parent has to stand above its children,
  // because the constructor looks for it among the earlier entries only and leaves a bone unlinked
  // when it finds none. The first entry becomes the root.
  static inline const std::vector<std::pair<const char*, const char*>> kBones = {{"root_jnt", ""},
                                                                                 {"jnt_spine1", "root_jnt"},
                                                                                 {"jnt_spine2", "jnt_spine1"},
                                                                                 {"jnt_spine3", "jnt_spine2"},
                                                                                 {"jnt_neck", "jnt_spine3"},
                                                                                 {"jnt_head", "jnt_neck"},
                                                                                 {"jnt_hair", "jnt_head"},
                                                                                 {"jnt_arm_l", "jnt_spine3"},
                                                                                 {"jnt_leg_l", "root_jnt"}};
  // The position in this list sets the angle: index a turns the limbs by 0.01 * (a + 1) radians,
  // so "idle" gets 0.01, "run" 0.02, "jump" (index 19) 0.20 and "drive_fast" (index 44) 0.45. A
  // name inserted in the middle shifts the angle of every animation after it; one added at the end
  // changes none.
  static inline const std::vector<const char*> kAnimations = {"idle",
                                                              "run",
                                                              "run_bwd",
                                                              "run_left",
                                                              "run_right",
                                                              "run_bwd_left",
                                                              "run_bwd_right",
                                                              "sprint",
                                                              "sprint_left_45",
                                                              "sprint_right_45",
                                                              "crouch_idle",
                                                              "crouch_fwd",
                                                              "crouch_bwd",
                                                              "crouch_left",
                                                              "crouch_right",
                                                              "crouch_fwd_left45",
                                                              "crouch_fwd_right45",
                                                              "crouch_bwd_left45",
                                                              "crouch_bwd_right45",
                                                              "jump",
                                                              "jump_up",
                                                              "jump_down",
                                                              "jump_land",
                                                              "jump_land_fwd",
                                                              "jump_land_bwd",
                                                              "shuffle_left",
                                                              "shuffle_right",
                                                              "crouch_shuffle_left",
                                                              "crouch_shuffle_right",
                                                              "swim_idle",
                                                              "swim_fwd",
                                                              "swim_bwd",
                                                              "swim_left",
                                                              "swim_right",
                                                              "swim_bwd_left",
                                                              "swim_bwd_right",
                                                              "swim_up",
                                                              "swim_down",
                                                              "swim_shuffle_left",
                                                              "swim_shuffle_right",
                                                              "levitate_up",
                                                              "levitate_down",
                                                              "spine_turn",
                                                              "drive_idle",
                                                              "drive_fast"};

  // The rig's spine as the root limb (four colliders, the root one pinned), an arm off the top of
  // the spine with one collider name too many, and a leg off the bottom with one joint too many.
  static constexpr const char* kRagdoll = R"({
  "settings": {
    "smoothing": 1.0,
    "colliders": {
      "body": { "radius": 0.2, "mass": 10 },
      "stiff": { "radius": 0.2, "mass": 10, "minStretch": 1, "maxStretch": 1 },
      "tip": { "radius": 0.1, "mass": 2, "length": 0.5 }
    },
    "joints": {
      "loose": { "angularLowerLimit": [-45, -45, -45], "angularUpperLimit": [45, 45, 45],
                 "linearLowerLimit": [-0.2, -0.2, -0.2], "linearUpperLimit": [0.2, 0.2, 0.2] }
    },
    "root": { "limb": "spine", "colliderIndex": 0 }
  },
  "limbs": {
    "spine": { "bones": ["root_jnt", "jnt_spine1", "jnt_spine2", "jnt_spine3"],
               "colliders": ["body", "stiff", "stiff", "body"], "joints": ["loose", "loose", "loose"] },
    "arm": { "bones": ["jnt_arm_l"], "colliders": ["tip", "never looked up"], "joints": ["loose"],
             "root": { "limb": "spine", "colliderIndex": 3 } },
    "leg": { "bones": ["jnt_leg_l"], "colliders": ["tip"], "joints": ["loose", "loose"],
             "root": { "limb": "spine", "colliderIndex": 0 } }
  }
})";

  // At rest the bones stand one unit apart along z: the leg and jnt_spine1 at 1, jnt_spine3 at 3,
  // the arm and the neck at 4, the head at 5 and the hair at 6.
  CharacterRig() {
    // Sized in full before an address is taken: a later resize could move the bones and leave
    // pParent, vecChildren and m_pRootBone dangling.
    resource.m_pBones.resize(kBones.size());
    for (size_t i = 0; i < kBones.size(); ++i) {
      SkeletonBone& bone = resource.m_pBones[i];
      bone.name = kBones[i].first;
      bone.uNameHash = SkeletonResource::hashName(bone.name);
      // Identity rotation and unit scale on every bone are what let the node loop below add
      // translations instead of multiplying matrices.
      bone.setLocalPose(i == 0 ? Vec3(0.0f) : Vec3(0.0f, 0.0f, 1.0f), Quat(1, 0, 0, 0), Vec3(1.0f));
      for (size_t j = 0; j < i; ++j)
        if (resource.m_pBones[j].name == kBones[i].second) {
          // The link is made in both directions, so the hierarchy can be walked up from a bone or
          // down from the root.
          bone.pParent = &resource.m_pBones[j];
          resource.m_pBones[j].vecChildren.push_back(&bone);
        }
    }
    resource.m_pRootBone = &resource.m_pBones[0];
    resource.m_uBoneCount = uint32_t(kBones.size());
    resource.m_pNodes.resize(kBones.size());
    for (size_t i = 0; i < kBones.size(); ++i) {
      SkeletonNode& node = resource.m_pNodes[i];
      node.name = kBones[i].first;
      node.uNameHash = resource.m_pBones[i].uNameHash;
      Vec3 model(0.0f);
      // Climbs from the bone to the root, which has no parent. For jnt_arm_l that adds its own 1,
      // three spine bones of 1 and the root's 0, giving (0, 0, 4).
      for (const SkeletonBone* p = &resource.m_pBones[i]; p; p = p->pParent)
        model += p->translation;
      // The inverse of a pure translation is the same translation negated: the arm's matrix moves
      // by -4 along z, which brings a point at the bone to the origin.
      const glm::mat4 inverseBind = glm::translate(glm::mat4(1.0f), -model);
      // 64 bytes are the sixteen 4-byte floats of the matrix, in glm's column-major order with the
      // translation in the last column.
      std::memcpy(node.matrix, &inverseBind[0][0], 64);
    }
    resource.m_uNodeCount = uint32_t(kBones.size());
    for (size_t a = 0; a < kAnimations.size(); ++a) {
      const std::string sName = kAnimations[a];
      // The entry is created here on first use. A name listed twice would land in the same entry
      // and overwrite its duration and tracks.
      Animation& animation = collection.m_mapAnimations[SkeletonResource::hashName(sName)];
      animation.m_uNameHash = SkeletonResource::hashName(sName);
      animation.m_fDuration = sName == "jump"         ? 0.5f
                              : sName == "jump_land"  ? 0.4f
                              : sName == "spine_turn" ? 2.0f
                                                      : 1.0f;
      for (const char* szBone : {"jnt_arm_l", "jnt_leg_l"}) {
        // Animations keep pointers to these tracks, and a deque leaves its existing elements in
        // place when it grows at the end.
        tracks.emplace_back();
        AnimationTrack& track = tracks.back();
        // Repeating the rest translation means that only the rotation sets the limb apart from its
        // rest pose. The lookup is dereferenced at once, so both names must be in kBones.
        track.m_constantPosition = resource.findBone(SkeletonResource::hashName(szBone))->translation;
        // Counting from a + 1 keeps the first animation off a zero angle, which would look the
        // same as the rest pose.
        track.m_constantRotation = glm::angleAxis(0.01f * float(a + 1), Vec3(1.0f, 0.0f, 0.0f));
        animation.m_mapTracks[SkeletonResource::hashName(szBone)] = &track;
      }
    }
    renderable = std::make_shared<Renderable>(Renderable::Characters, 1, 1);
  }
  // A copy's bones and animations would still point into the source rig. Deleting the copy
  // operations also keeps the compiler from supplying moves.
  CharacterRig(const CharacterRig&) = delete;
  CharacterRig& operator=(const CharacterRig&) = delete;

  // A mesh of the body alone, its skeleton built and its animations bound.
  std::shared_ptr<AnimatedMesh> makeMesh() {
    auto pMesh = std::make_shared<AnimatedMesh>();
    // Part 0 is set before the skeleton is rebuilt, so that the rebuild has a source to work from.
    // Meshes of one rig share its renderable.
    pMesh->setPart(0, AnimatedMesh::PartSource{renderable, &resource, &collection});
    pMesh->rebuildSkeleton();
    return pMesh;
  }

  SkeletonResource resource;
  // Declared before collection and therefore destroyed after it, so the animations never outlive
  // the tracks they point to.
  std::deque<AnimationTrack> tracks;
  AnimationCollection collection;
  std::shared_ptr<Renderable> renderable;
};
