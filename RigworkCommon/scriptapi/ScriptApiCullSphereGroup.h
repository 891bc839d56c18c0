#pragma once
// bv.cullSphereGroup and the CullSphereGroup kind: a script's set of spheres by id, the ones that
// overlap a sphere, and the ones that entered or left the range of a moving point since the last
// look (with a leave radius that keeps a sphere inside until it is further out than it entered).
// A group lives until its handle is collected; ids never repeat while the program runs.
//
// Threads: any script thread; the process-wide table is guarded.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <vector>

class LuaVM;

namespace ScriptApi {

bool registerCullSphereGroupApi(LuaVM& vm);

// The group's bookkeeping without Lua, for the bindings and their tests.
class CullSphereGroup {
public:
  struct Sphere {
    float x, y, z, fRadius;
    int32_t iId;
  };
  // False for an id already in the group.
  bool addSphere(int32_t iId, const Vec3& position, float fRadius);
  void removeSphere(int32_t iId);
  std::vector<int32_t> getOverlaps(const Vec3& position, float fRadius) const;
  // The ids that left, then those that entered.
  void getDelta(const Vec3& position, float fEnter, float fLeave, std::vector<int32_t>& vecLeft,
                std::vector<int32_t>& vecEntered);
  std::vector<int32_t> leave();

private:
  std::vector<Sphere> m_vecSpheres; // by id
  std::vector<Sphere> m_vecInside;  // by id
};

} // namespace ScriptApi
