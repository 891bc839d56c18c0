#pragma once
// The collision of terrain assets and harvestables: one prototype shape per type, read once from the type's
// JSON definition, copied for every placed instance with the instance's scale (and for a terrain asset its
// rotation and its slope treatment). The copy goes into three physics objects, one for each collision world
// of a game world (dynamics, tick ray cast, interpolated ray cast), which the owner puts into the worlds and
// wraps in its proxy.
//
// Threads: prototypes are read and copied on the thread that owns the asset physics (the harvestable
// manager's, the terrain asset code's); nothing here is shared.
#include "core/Uuid.h"

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class btCollisionObject;
class btCollisionShape;
class btRigidBody;

// The material and mass of a type, for its collision effects.
struct AssetPhysicsMaterial {
  int32_t m_iMaterialId = 0;
  float m_fMass = 1.0f;
};

// The physics objects of one placed instance, all sharing one shape copy; owned by the caller, who takes them
// out of their worlds first. They go dynamics object first, the shape last.
struct AssetPhysicsInstance {
  AssetPhysicsInstance() = default;
  ~AssetPhysicsInstance();
  AssetPhysicsInstance(const AssetPhysicsInstance&) = delete;
  AssetPhysicsInstance& operator=(const AssetPhysicsInstance&) = delete;

  btRigidBody* m_pDynamicsObject = nullptr;
  btCollisionObject* m_pTickRaycastObject = nullptr;
  btCollisionObject* m_pInterpolatedRaycastObject = nullptr;
  btCollisionShape* m_pShape = nullptr;
};

// A copy of a prototype for one placement: a box or a sphere scaled; a convex hull turned, scaled and, when
// the slope normal is not straight up, sheared so that what stood on level ground stands on the plane through
// the origin with that normal; a compound child by child. Null for any other kind (or a compound child that
// cannot be copied).
std::unique_ptr<btCollisionShape> copyShapeForPlacement(const btCollisionShape& prototype,
                                                        const btMatrix3x3& rotation, const btVector3& scale,
                                                        const btVector3& slopeNormal);

namespace terrain {

class AssetPhysics {
public:
  // Slope treatment flags.
  static constexpr uint8_t kSkew = 0x01;
  static constexpr uint8_t kRotate = 0x02;

  struct Asset {
    virtual ~Asset();
    uint8_t m_uFlags = 0;
    std::unique_ptr<btCollisionShape> m_pShape; // none: the type has no physics
    std::unique_ptr<AssetPhysicsMaterial> m_pMaterial;
  };

  // Loads a collision mesh file into a shape (null when it has none); the resources layer installs it.
  using CollisionShapeLoader = std::function<std::unique_ptr<btCollisionShape>(const std::string& sPath)>;
  // The material id of a physics material name (0 when unknown) and the id of "Default".
  using MaterialIdLookup = std::function<int32_t(const std::string& sName)>;

  AssetPhysics() = default;
  virtual ~AssetPhysics();
  AssetPhysics(const AssetPhysics&) = delete;
  AssetPhysics& operator=(const AssetPhysics&) = delete;

  // A terrain asset placed at position with rotation q, scale and the ground's normal under it: the three
  // objects at the position without rotation (the copied shape carries it), static, left out of debug
  // drawing. Null when the type is unknown or has no shape.
  virtual std::unique_ptr<AssetPhysicsInstance> createBodies(const Uuid& uuid, const btVector3& position,
                                                             const btQuaternion& rotation,
                                                             const btVector3& scale,
                                                             const btVector3& slopeNormal);

  // A string value is a collision mesh path; anything else leaves the asset without shape.
  void readCollisionMesh(Asset& asset, const Json::Value& value) const;
  // Null: no material; else "material" (the "Default" material's id when that is unknown) and "mass" (0 when
  // absent).
  void readMaterial(Asset& asset, const Json::Value& value) const;

  // Replaces (and destroys) any asset stored under the uuid.
  void insertAsset(const Uuid& uuid, std::unique_ptr<Asset> pAsset);
  const Asset* findAsset(const Uuid& uuid) const;
  size_t getAssetCount() const { return m_mapAssets.size(); }

  CollisionShapeLoader m_fnLoadCollisionShape;
  MaterialIdLookup m_fnMaterialId;
  std::function<int32_t()> m_fnDefaultMaterialId;

protected:
  std::map<Uuid, std::unique_ptr<Asset>> m_mapAssets;
};

} // namespace terrain

// The collision prototypes of the harvestable types, read from the harvestable definitions.
class HarvestableAssetPhysics : public terrain::AssetPhysics {
public:
  struct HarvestableAsset : Asset {};

  // One harvestable definition: "uuid", then the shape from "col" (a mesh), else "col_sphere" ({"diameter"},
  // 2 when absent), else "col_box" (a vector, each missing component 2: the full size); "slope" "skew" or
  // "rotate". Throws on a "uuid" that is not a uuid or a value of the wrong type; *pKey names the key being
  // read when it throws.
  void loadAsset(const Json::Value& definition, std::string* pKey = nullptr);
  // A harvestable set file ({"harvestableList": [definitions]}): every definition that cannot be read is
  // refused with an error line naming the file and the key, the others are kept. False when the file cannot
  // be read or holds no list.
  bool loadSetFile(const std::string& sPath);

  // A harvestable at position and rotation with its scale: the shape copied unturned, the rotation in the
  // objects' transforms; the dynamics and tick objects kinematic.
  std::unique_ptr<AssetPhysicsInstance> createHarvestablePhysics(const Uuid& uuid, const btVector3& position,
                                                                 const btQuaternion& rotation,
                                                                 const btVector3& scale);
};
