#pragma once
// The client's creation rendering: one singleton (g_rigworkCreationRendering), made and destroyed
// by the client world, holding a WorldInstance per world that was added to it (worlds add
// themselves when made and are removed when destroyed or unloaded). Only the visible world's
// render systems are enabled. A host or tool without a client world has no singleton, and the
// creation manager draws nothing there.
//
// A WorldInstance holds the render instances of one world's creations, as descriptions: what is
// shown (a body, a part, a joint, a controller's visuals), of which object, definition and colour,
// at which revision. The creation manager's graphics passes build and take them down, and the
// renderer draws from them. A render id names the instance: its two top bits are the kind of
// render group it belongs to, the rest a serial; ~0u is none.
//
// Bodies (with their block grids and poses) and what sits placed on them (child shapes, joints,
// controllers' visuals) are routed into shape groups, the draw records of the world: every world
// has a group of its moving and plain bodies and one of its ghost bodies. A world that draws its
// still bodies through a shape group of its own (a zoned world's portal group, which the world
// owns with its render system) attaches it to its instance; its plain bodies then move into that
// group, those made before the attachment included, while moving bodies and ghosts stay where
// they are.
// Main thread only.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "renderer/ShapeGroup.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class AnimationCollection;
class ShapeGridData;
class Skeleton;
class SkeletonResource;
struct SkeletonAnimation;
namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
class ShapeGroupI;
class ShapeRenderSystem;
struct PartDesc;
} // namespace rend

// The space of a shape whose graphics changed: a sphere in world metres (radius stored negated),
// for the shadows of the lights that touch it and the static surfaces around it.
struct ChangedRegion {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float fNegRadius = 0.0f;
};

class CreationRendering {
public:
  // The render group kinds (the top two bits of a render id); kind 3 is not drawn.
  enum class GroupKind : uint32_t { Body = 0, Part = 1, Joint = 2, Unimplemented = 3 };
  static constexpr uint32_t kNone = ~0u;
  // The group id of an instance that is not in the attached group.
  static constexpr uint64_t kNoGroupId = ~0ull;

  struct Description {
    GroupKind eKind = GroupKind::Body;
    uint32_t uObjectId = 0;
    Uuid uuid;
    uint32_t uColor = 0xFFFFFFFFu;
    int32_t iRevision = 0; // the object revision the instance shows
    uint32_t uParentBodyId = 0;
    // A body's kind: 0 plain, 1 moving (dynamic or on a lift), 2 ghost; it chooses the group.
    uint8_t uBodyKind = 0;
    bool bLiftMarker = false; // a plain body drawn with the moving ones
    // A child shape of the parent body (not a controller's visuals): where it sits in the body
    // (metres), how it is turned, and whether it is a slant.
    bool bChildShape = false;
    bool bSlant = false;
    // A joint whose place on the parent body is known: position and rotation hold as for a child
    // shape, and a world's own shape group draws it as a part. A controller's visuals are never an
    // entry of their own (the part would be drawn twice, once without its colour): with bPlaced
    // they are shown on the entry of their host on the parent body, the child shape or joint
    // uHostObjectId, whose render id is the controller's.
    bool bPlaced = false;
    uint32_t uHostObjectId = 0;
    bool bHostIsJoint = false;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // A slant's size in cells.
    Vec3 size{1.0f};
  };

  // What a controller's visuals instance shows of its part: pose weights by index, the UV frame
  // when the part has one, the glow and the visibility of sub-meshes (by sub-mesh id), as the
  // controller last pushed them (sub-meshes by name hash); uPushCount counts the pushes.
  struct PartVisuals {
    std::vector<float> vecPoseWeights;
    bool bHasUvFrame = false;
    uint32_t uUvFrame = 0;
    float fGlow = 1.0f;
    std::vector<std::pair<uint32_t, bool>> vecSubMeshes;
    uint32_t uPushCount = 0;
  };

  static GroupKind kindOf(uint32_t uRenderId) { return GroupKind(uRenderId >> 30); }

  // What the creation rendering reads of the world objects it draws; the creation manager fills
  // them in from its bodies, child shapes, joints and controllers. Every view names its world
  // (0xFFFF: none) and the object's id and revision.
  struct BodyView {
    uint16_t uWorldId = 0xFFFF;
    uint32_t uObjectId = 0;
    int32_t iRevision = 0;
    bool bDynamic = false;
    bool bOnLift = false;
    // A still body an import marked as one a lift is about to carry: drawn with the moving ones.
    bool bLiftMarker = false;
    bool bGhost = false;
    std::shared_ptr<ShapeGridData> pGrid;
    Mat4 pose = Mat4(glm::mat4(1.0f)); // its world matrix now
  };
  // A child shape that is not a block (blocks are drawn from their body's grid).
  struct ChildShapeView {
    uint16_t uWorldId = 0xFFFF;
    uint32_t uObjectId = 0;
    int32_t iRevision = 0;
    uint32_t uParentBodyId = 0;
    Uuid uuid;
    uint32_t uColor = 0xFFFFFFFFu;
    bool bSlant = false;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 size{1.0f};
  };
  // A joint, drawn on its body A where it sits there.
  struct JointView {
    uint16_t uWorldId = 0xFFFF;
    uint32_t uObjectId = 0;
    int32_t iRevision = 0;
    uint32_t uBodyAId = 0;
    Uuid uuid;
    uint32_t uColor = 0xFFFFFFFFu;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Its definition marks it generic rotational: such a joint has no place of its own on its
    // body (the part that steers it is what shows) and is neither drawn nor taken down. A joint
    // whose definition is unknown is drawn.
    bool bGenericRotational = false;
  };
  // A controller's visuals: shown on the entry of its host (a child shape or joint on the same
  // body) when bHostOnBody, the host's model, colour and place given; shown nowhere otherwise.
  struct ControllerView {
    uint16_t uWorldId = 0xFFFF;
    uint32_t uObjectId = 0;
    int32_t iRevision = 0;
    uint32_t uBodyId = 0;
    bool bHostOnBody = false;
    bool bHostIsJoint = false;
    uint32_t uHostObjectId = 0;
    Uuid uuid;
    uint32_t uColor = 0xFFFFFFFFu;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };

  // The group a body is drawn in: moving bodies, bodies on a lift and lift-marked ones in the
  // dynamic group, ghosts in the ghost group, the rest in the world's portal group when it has
  // one, else in the dynamic group.
  static rend::ShapeGroupType getShapeGroupType(const BodyView& body, bool bPortalGroup);
  static rend::ShapeGroupType getShapeGroupType(uint8_t uBodyKind, bool bLiftMarker, bool bPortalGroup);
  // The body kind a group is given for a body: 1 moving (dynamic or on a lift), 2 ghost, 0 plain.
  static uint8_t bodyKindOf(const BodyView& body);

  // The skeleton and animations of a part's model by its uuid (either may be null). The creation
  // manager installs the shape database's on each world's instance.
  struct PartAnimationSource {
    const SkeletonResource* pSkeleton = nullptr;
    const AnimationCollection* pAnimations = nullptr;
  };

  // The render instances and shape groups of one world.
  class WorldInstance {
  public:
    explicit WorldInstance(uint16_t uWorldId = 0xFFFF, bool bPortals = false);
    ~WorldInstance();
    WorldInstance(const WorldInstance&) = delete;
    WorldInstance& operator=(const WorldInstance&) = delete;

    uint16_t getWorldId() const { return m_uWorldId; }
    // Whether the creation manager gave the instance its renderable, animation and joint sources.
    bool hasSources() const { return m_bSourcesInstalled; }
    void markSourcesInstalled() { m_bSourcesInstalled = true; }

    // A new instance of the description; its render id.
    uint32_t create(const Description& description);
    // Shows a newer state of an instance; false for an unknown id.
    bool update(uint32_t uRenderId, const Description& description);
    // Takes the instance down; false for an unknown id.
    bool remove(uint32_t uRenderId);
    const Description* find(uint32_t uRenderId) const;
    // Shows a controller's visuals on its instance; false for an unknown id or an instance that is
    // not a controller's (bodies, joints and child shapes have none). An instance in the attached
    // group gets them in its draw record at once; one routed later gets the last pushed on entry.
    bool setPartVisuals(uint32_t uRenderId, const PartVisuals& visuals);
    // Null for an unknown id or an instance that was never given visuals.
    const PartVisuals* findPartVisuals(uint32_t uRenderId) const;

    void setAnimationSource(std::function<PartAnimationSource(const Uuid&)> fnSource) {
      m_fnAnimationSource = std::move(fnSource);
    }
    // What a joint shows as its first pose weight, by the joint's object id: how far a spring is
    // pressed together or a piston pushed out (0 to 1); empty for a joint that shows nothing that
    // way. The creation manager installs its joints' values when it makes the rendering.
    void setJointPoseSource(std::function<std::optional<float>(uint32_t uJointId)> fnSource) {
      m_fnJointPoseSource = std::move(fnSource);
    }
    // Once a frame: every joint instance in the group takes its first pose weight from the source.
    void updateJointPoses();
    // Animated parts: a part instance (not a body) whose model has a skeleton is given one, built on
    // first use, with a state per animation, all inactive, posed once. Without one each call logs
    // its "...part instance which dosen't have a skeleton" line (the time setter once a run).
    // The animation's time becomes progress times its duration; true when that changed the time or
    // the animation started or stopped.
    bool setAnimTime(uint32_t uRenderId, const std::string& sAnimation, float fProgress, bool bActive);
    // Poses the skeleton again from its states.
    void updateAnimations(uint32_t uRenderId);
    // Null for an unknown animation, id or a part without skeleton.
    const SkeletonAnimation* getAnimation(uint32_t uRenderId, const std::string& sAnimation);
    const Skeleton* getSkeleton(uint32_t uRenderId);
    // The same without the line for an instance that has none: for callers that ask every frame.
    const Skeleton* findSkeleton(uint32_t uRenderId) { return findSkeleton(uRenderId, nullptr); }
    size_t getInstanceCount() const { return m_mapInstances.size(); }
    size_t getInstanceCount(GroupKind eKind) const;

    // The world's own group of plain bodies with the render system that draws it, or null to
    // detach it (the group is not told: its owner is about to destroy it; its bodies go back to the
    // dynamic group). Neither is owned; a second group replaces the first, whose ids are forgotten.
    // The system is enabled while the instance's render systems are.
    void setShapeGroup(rend::ShapeGroupI* pGroup, rend::ShapeRenderSystem* pSystem = nullptr);
    rend::ShapeGroupI* getShapeGroup() const { return m_pShapeGroup; }
    rend::ShapeRenderSystem* getShapeGroupRenderSystem() const { return m_pShapeGroupSystem; }
    // Whether the world was added with portals or has since attached its own group.
    bool hasPortals() const { return m_bPortals || m_pShapeGroup; }
    // On while the world is the visible one.
    void setRenderSystemsEnabled(bool bEnabled);
    bool areRenderSystemsEnabled() const { return m_bRenderSystemsEnabled; }
    // Once a frame: the groups in their order (dynamic, the world's own when attached, ghost).
    void update(float fDt);
    // The groups every world has: moving and plain bodies, and ghosts.
    rend::DynamicShapeGroup& getDynamicGroup() { return *m_pDynamicGroup; }
    rend::DynamicShapeGroup& getGhostGroup() { return *m_pGhostGroup; }
    // Where a body of the kind goes (getShapeGroupType, the attached group standing for the portal
    // group): ghosts to the ghost group, moving and lift-marked bodies to the dynamic group, plain
    // ones to the attached group when there is one, else to the dynamic group.
    rend::ShapeGroupI* groupForBody(uint8_t uBodyKind, bool bLiftMarker = false);
    // Routes the shapes a group refused (for want of a renderable) again.
    void routePendingShapes();
    // The render id of a body's instance by the body's object id, kNone when it has none.
    uint32_t findBodyRenderId(uint32_t uBodyObjectId) const;
    // The object ids of every body it draws.
    std::vector<uint32_t> bodyObjectIds() const;
    // The render system of the dynamic group (registered with the render state manager).
    rend::DynamicShapeRenderSystem& getDynamicRenderSystem() { return *m_pDynamicSystem; }
    // A body instance's world matrix (each tick while it is drawn); a routed body keeps it in the
    // transform manager's slot of the body, the slot its group reads.
    void setBodyPose(uint32_t uRenderId, const Mat4& matrix);
    // A body instance's block grid.
    void setBodyShapeGrid(uint32_t uRenderId, std::shared_ptr<ShapeGridData> pGrid);
    // The id the attached group gave an instance, kNoGroupId when it is not in one; a controller's
    // visuals answer with their host's.
    uint64_t getGroupId(uint32_t uRenderId) const;
    // The group an instance (a controller's visuals: their host) was routed into, null while it is
    // in none.
    const rend::ShapeGroupI* getGroupOf(uint32_t uRenderId) const;

    // The regions whose graphics changed since the light manager last took them.
    void reportChangedRegion(const ChangedRegion& region) { m_vecChangedRegions.push_back(region); }
    const std::vector<ChangedRegion>& getChangedRegions() const { return m_vecChangedRegions; }
    void clearChangedRegions() { m_vecChangedRegions.clear(); }

  private:
    struct Instance {
      Description description;
      uint64_t uGroupId = kNoGroupId;
      rend::ShapeGroupI* pGroup = nullptr; // the group uGroupId belongs to
      // Bodies: the pose and block grid last given, and the transform slot while routed.
      Mat4 pose = Mat4(glm::mat4(1.0f));
      std::shared_ptr<ShapeGridData> pGrid;
      int32_t iTransformIndex = -1;
      // Controllers' visuals instances: what the part shows.
      std::unique_ptr<PartVisuals> pVisuals;
      // Animated parts: the skeleton, once looked for (null when the model has none).
      std::shared_ptr<Skeleton> pSkeleton;
      bool bSkeletonLooked = false;
    };

    void routeBody(Instance& body);
    void routeShape(Instance& shape);
    void unrouteShape(Instance& shape);
    void unrouteBody(Instance& body);
    // Writes a controller's visuals into the draw record of its host's entry.
    void applyVisuals(const Instance& host, const PartVisuals& visuals);
    // The visuals last pushed by the controller the shape hosts, when there is one.
    void applyHostedVisuals(const Instance& shape);
    static uint64_t hostKey(bool bJoint, uint32_t uObjectId) { return (uint64_t(bJoint) << 32) | uObjectId; }
    // The routed or unrouted instance a controller's visuals are shown on, null when it has none.
    const Instance* findHost(const Instance& controller) const;
    Skeleton* findSkeleton(uint32_t uRenderId, const char* szOperation);
    Instance* findBody(uint32_t uBodyId);

    uint16_t m_uWorldId;
    bool m_bPortals;
    bool m_bRenderSystemsEnabled = false;
    bool m_bSourcesInstalled = false;
    rend::ShapeRenderSystem* m_pShapeGroupSystem = nullptr;
    std::unordered_map<uint32_t, Instance> m_mapInstances;
    uint32_t m_uNextSerial = 1;
    std::vector<ChangedRegion> m_vecChangedRegions;
    rend::ShapeGroupI* m_pShapeGroup = nullptr;
    std::unique_ptr<rend::DynamicShapeGroup> m_pDynamicGroup;
    std::unique_ptr<rend::DynamicShapeGroup> m_pGhostGroup;
    std::unique_ptr<rend::DynamicShapeRenderSystem> m_pDynamicSystem;
    std::function<PartAnimationSource(const Uuid&)> m_fnAnimationSource;
    std::function<std::optional<float>(uint32_t)> m_fnJointPoseSource;
    // Body object id -> its body instance; body object id -> the child shape instances on it.
    std::unordered_map<uint32_t, uint32_t> m_mapBodyInstances;
    std::unordered_map<uint32_t, std::set<uint32_t>> m_mapBodyShapes;
    // Child shapes and joints by host key -> their instance; host key -> the controller's visuals
    // instance shown on it.
    std::unordered_map<uint64_t, uint32_t> m_mapHostInstances;
    std::unordered_map<uint64_t, uint32_t> m_mapHostedVisuals;
  };

  CreationRendering();
  ~CreationRendering();
  CreationRendering(const CreationRendering&) = delete;
  CreationRendering& operator=(const CreationRendering&) = delete;

  // A world made: its instance, with its render systems disabled. An id already added keeps its
  // first instance.
  void addWorld(uint16_t uWorldId, bool bPortals);
  // A world destroyed or unloaded: its instance goes (logged for an unknown id too), and with it
  // the transform slots of the bodies it drew, as removeBody would give them back: a body of a
  // closed world is no longer found there when it goes. Drawn again when the world comes back,
  // a body is given a slot afresh.
  void removeWorld(uint16_t uWorldId);
  // The world whose render systems are enabled, -1 for none.
  void setVisibleWorld(int16_t iWorldId);
  int16_t getVisibleWorldId() const { return m_iVisibleWorldId; }
  // Null for a world without an instance.
  WorldInstance* getWorldInstance(uint16_t uWorldId);
  const std::unordered_map<uint16_t, std::unique_ptr<WorldInstance>>& getWorldInstances() const {
    return m_mapWorldInstances;
  }
  // Once a frame: every instance's groups.
  void update(float fDt);

  // The per-object operations of the creation manager's synchronisation. Each takes the render id
  // the object keeps (~0u while it has none) and writes it back; an object of world 0xFFFF is
  // reported ("uWorldId != 0xffffui16"), and in a world without an instance nothing is drawn and
  // the id is left as it was.
  // A body that has no instance yet: its instance, in the group of its kind, with grid and pose.
  void addBody(const BodyView& body, uint32_t& uRenderId);
  // A drawn body's state now: its pose, and the group of its kind when that changed (its shapes go
  // along).
  void syncBody(const BodyView& body, uint32_t uRenderId);
  // Takes the body's instance down and gives its GPU transform back to the transform manager.
  void removeBody(uint16_t uWorldId, uint32_t& uRenderId);
  // Shows the object as it is now: made when it has no instance (or the one it names is gone),
  // else updated in place; an instance moved to another body or model is placed again. A child
  // shape stands on its parent body's instance: without one a new shape is refused with a logged
  // error ("Attempt to add child shape to non existing body"), and a drawn one is taken down, its
  // id cleared; the creation manager syncs bodies before their shapes.
  void syncChildShape(const ChildShapeView& shape, uint64_t& uRenderId);
  void removeChildShape(uint16_t uWorldId, uint64_t& uRenderId);
  // Generic rotational joints are left alone by both (their id stays as it was).
  void syncJoint(const JointView& joint, uint32_t& uRenderId);
  void removeJoint(const JointView& joint, uint32_t& uRenderId);
  void syncController(const ControllerView& controller, uint32_t& uRenderId);
  void removeController(uint16_t uWorldId, uint32_t& uRenderId);

private:
  // The instance of an object's world, null (after the assertion for world 0xFFFF) when none.
  WorldInstance* objectInstance(uint16_t uWorldId);
  // Creates the instance when the id names none in the world, else updates it.
  static void show(WorldInstance& instance, const Description& description, uint32_t& uRenderId);
  // Takes the instance down; an id of none is reported with the assertion text.
  void take(uint16_t uWorldId, uint32_t& uRenderId, const char* szAssertion);

  int16_t m_iVisibleWorldId = -1;
  std::unordered_map<uint16_t, std::unique_ptr<WorldInstance>> m_mapWorldInstances;
};

extern CreationRendering* g_rigworkCreationRendering;

// The client world's singleton: made (null after the assertion when one exists or after a logged
// allocation failure) and destroyed; the null-safe form does nothing for null.
CreationRendering* createCreationRendering();
void destroyCreationRendering(CreationRendering* pRendering);
void destroyCreationRenderingIfAny(CreationRendering* pRendering);
