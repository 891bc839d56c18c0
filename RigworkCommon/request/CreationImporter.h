#pragma once
// Blueprint JSON turned into new world objects with fresh ids: bodies, child shapes, part
// controllers, joints and shape groups, gathered in one CreationImport record. The importer only
// builds; registering the record with the creation manager is the caller's step
// (addImportedCreation), and a refused record is simply dropped, so a failed import never leaves
// anything half-made in a world. A blueprint is outside input: wrong types, unknown shapes,
// out-of-range indices and counts beyond the limits end the import with a result code and a line.
// One importer per import, on one thread at a time.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "shape/ShapeDefinition.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}
class BodyPhysicsProxy;
class ChildShape;
class ControllerBase;
class IUniqueIdProvider;
class Joint;
class RigidBody;
class ShapeGridData;
class ShapeGroup;

namespace ImportFlag {
inline constexpr uint32_t Erasable = 0x01, Buildable = 0x02, Paintable = 0x04, Connectable = 0x08,
                          Liftable = 0x10, Usable = 0x20, Destructable = 0x40, ConvertableToDynamic = 0x80,
                          AllStatic = 0x100, AllDynamic = 0x200, UseBodyTransforms = 0x400, Inactive = 0x1000;
}
namespace ImportExtraFlag {
// SkipMissingShapes: a shape that cannot be made is left out with a line and takes no child index
// (a terrain cell's creations), instead of refusing the blueprint. SkipDanglingLinks: a joint
// whose first child is missing is left out (with its own part), a missing second child leaves the
// joint one-sided, and a controller link naming nothing is dropped, each with a line, instead of
// refusing the blueprint.
inline constexpr uint8_t SkipDanglingLinks = 0x20, SkipMissingShapes = 0x40, IgnoreJointPlacement = 0x80;
} // namespace ImportExtraFlag

struct CreationImport {
  enum class ResultCode : uint8_t {
    Unknown = 0,
    OK,
    InvalidPlacement,
    InvalidJson,
    FailedToParseJson,
    NonExistingShape,
    EmptyRigidBody,
    InvalidJointPositions,
    JointConnectionError,
    ControllerConnectionError,
    InsufficientMaterials,
  };

  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  // Physics proxies made with the bodies, one per body in order (an empty one is built by the
  // tick); none at all when the bodies come without.
  std::vector<std::shared_ptr<BodyPhysicsProxy>> vecBodyPhysicProxies;
  // In import order; each knows its body (ChildShape::getBody) but is in no body's list yet.
  std::vector<std::shared_ptr<ChildShape>> vecChildShapes;
  std::vector<std::shared_ptr<ControllerBase>> vecControllers;
  std::vector<std::shared_ptr<Joint>> vecJoints;
  std::vector<std::shared_ptr<ShapeGroup>> vecShapeGroups;
  // The non-empty "name" of each shape controller's blueprint object, by controller id (the tags a
  // terrain cell gives the controllers of its creations).
  std::unordered_map<uint32_t, std::string> mapControllerNames;
  // Local grid bounds of the bodies in cells; empty while bHasBounds is false.
  Vec3 boundsMin{0.0f}, boundsMax{0.0f};
  bool bHasBounds = false;
  uint16_t worldId = 0xFFFE;
  uint64_t userId = 0;
  int32_t liftId = 0;
  ResultCode resultCode = ResultCode::Unknown;
  Uuid failedShapeUuid;
  // The bodies' block grids, one per body in order, once prepareImportBlockGrids made them.
  std::vector<std::shared_ptr<ShapeGridData>> vecBlockGrids;
  bool bVisualsReady = false;
  // The consumer registers the bodies together with physics proxies only while this is set.
  bool bWithPhysicsProxies = true;
};

class CreationImporter {
public:
  // What one blueprint may hold. The shapes are bounded for memory only: a player's creation may
  // hold more than 65,535 of them, and the exporter writes it whole. A shape group stores its
  // counts in 16 bits, so its members are bounded apart (kMaxGroupMembers).
  static constexpr size_t kMaxBodies = 4096;
  static constexpr size_t kMaxChildShapes = size_t(1) << 20;
  static constexpr size_t kMaxJoints = 65535;
  static constexpr int32_t kMaxBlockEdge = kMaxBlockShapeEdge;
  // The cells all of a blueprint's blocks may hold together: each machine's block grids take every
  // one of them, so many of the largest blocks apart from one another would ask for as much as one
  // block past the edge did. About 130 MB of grid, and 128 of the largest flat blocks.
  static constexpr int64_t kMaxBlockCells = int64_t(1) << 25;
  static constexpr int32_t kMaxGridCoordinate = 1 << 22;
  // A shape's cells, a joint's positions and a controller's links must fit their saved records:
  // cells in 16 bits, at most 255 links of each kind, a shape group's members counted in 16 bits.
  static constexpr int32_t kMinRecordCell = -32768, kMaxRecordCell = 32767;
  static constexpr size_t kMaxControllerLinks = 255;
  static constexpr size_t kMaxGroupMembers = 65535;
  // What a client may send: the text is bounded before anything is allocated for it.
  static constexpr uint32_t kMaxRequestedText = 16u << 20;

  CreationImporter(uint16_t uWorldId, uint32_t uFlags, IUniqueIdProvider& ids, uint8_t uExtraFlags = 0)
      : m_worldId(uWorldId), m_flags(uFlags), m_uExtraFlags(uExtraFlags), m_ids(ids) {}

  // A cancellable import (a worker's light task): asked before each body of both body passes, each
  // child shape and each joint; once it answers true the import stops quietly, the record as far
  // as it was built and its code as the last finished step left it (OK only once every body is
  // complete).
  void setCancelCheck(std::function<bool()> fnCanceled) { m_fnCanceled = std::move(fnCanceled); }

  // The user import: the LZ4 block of the blueprint text from a client, of the announced length
  // (at most kMaxRequestedText, refused before anything is allocated), placed as it stands.
  bool importRequested(CreationImport& import, int32_t iLiftId, const uint8_t* pCompressed,
                       uint32_t uCompressedSize, uint32_t uUncompressedSize, uint64_t uUserId);
  // The placement puts the blueprint's grid at an origin (metres), turned by the rotation (the
  // bodies' grid rotation). All return whether import.resultCode is OK.
  bool importFromJson(const Json::Value& root, const Vec3& origin, const Quat& rotation,
                      CreationImport& import);
  bool importFromString(const std::string& sText, const Vec3& origin, const Quat& rotation,
                        CreationImport& import);
  // A path (data path macros allowed) or "?JB:" followed by the JSON text itself.
  bool importFromFile(const std::string& sPath, const Vec3& origin, const Quat& rotation,
                      CreationImport& import);

  // Whether a blueprint's text reads as a blueprint an import could start from, without building
  // anything: OK, or the code its import would end with (FailedToParseJson for an empty text or
  // one that is not JSON, InvalidJson for JSON that is not a blueprint object) and why in sReason.
  static CreationImport::ResultCode checkBlueprintText(std::string_view text, std::string& sReason);

  // True when the joint's cell range touches or overlaps the shape's cells.
  static bool isJointTouchingShape(const ChildShape& shape, const Vec3i& posA, const Vec3i& zAxisA,
                                   int32_t iLength);

private:
  void checkCanceled() const;
  // The common step of every entry point around parseCreation.
  bool runImport(const Json::Value& root, const Vec3& origin, const Quat& rotation, CreationImport& import,
                 const char* szFailure);

  struct PendingJoint {
    std::shared_ptr<Joint> pJoint;
    int64_t iChildA;
    int64_t iChildB;
  };
  struct PendingController {
    std::shared_ptr<ControllerBase> pController;
    struct Link {
      uint8_t uKind; // 0 controller, 1 joint
      int32_t iId;   // blueprint id
      bool bReverse; // joint links: the driven joint turns the other way
    };
    std::vector<Link> vecLinks;
    const Json::Value* pJson; // the "controller" object, inside the document being imported
  };

  bool parseCreation(CreationImport& import, const Json::Value& root, const Vec3& origin,
                     const Quat& rotation);
  bool importBodies(CreationImport& import, const Json::Value& bodies, const Vec3& origin,
                    const Quat& rotation);
  bool importChildShapes(CreationImport& import, const Json::Value& childs,
                         const std::shared_ptr<RigidBody>& pBody);
  void importController(CreationImport& import, const Json::Value& controller,
                        const std::shared_ptr<ChildShape>& pShape);
  bool importJoints(CreationImport& import, const Json::Value& joints);
  void importShapeGroups(CreationImport& import, const Json::Value& groups);
  // A joint the blueprint cannot attach leaves the import with its own part and group entry.
  void dropJoint(CreationImport& import, const std::shared_ptr<Joint>& pJoint);
  bool linkJoints(CreationImport& import);
  bool linkControllers(CreationImport& import);
  void assignCreationIds(CreationImport& import);

  uint16_t m_worldId;
  int32_t m_version = 0;
  uint32_t m_flags;
  uint8_t m_uExtraFlags;
  IUniqueIdProvider& m_ids;
  std::function<bool()> m_fnCanceled;
  std::vector<PendingJoint> m_vecPendingJoints;
  std::vector<PendingController> m_vecPendingControllers;
  // The shapes made so far, by their index among them (the index joints and groups name).
  std::vector<std::shared_ptr<ChildShape>> m_vecChildShapes;
  std::unordered_map<int32_t, std::shared_ptr<ControllerBase>> m_mapControllers;
  std::unordered_map<int32_t, std::shared_ptr<Joint>> m_mapJoints;
  Vec3i m_vLocalAlignAdjustment;
  int64_t m_iBlockCells = 0; // the cells of the blocks made so far
};

// Registers every object of an OK record with the creation manager (bodies, their child shapes in
// order, joints, controllers, shape groups). Main thread, host only.
void addImportedCreation(const CreationImport& import);
// Takes every object of a registered record out of the creation manager again.
void removeImportedCreation(const CreationImport& import);
