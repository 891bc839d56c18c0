/*
 * Samples a cell's heights and ground materials from the generator and turns the heights into a
 * static Bullet triangle mesh with a body and two ray-cast objects. The data passes from the
 * vertex and index arrays through a mesh view to the shape, and from there to the objects held by
 * the proxy. Each stage points into the one before without copying it, so the arrays must stay in
 * place while the shape lives, and teardown runs backwards.
 */
#include "world/CellSurface.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <limits>

#include "core/memory/MemoryManager.h"
#include "shape/MaterialIdManager.h"
#include "terrain/ITerrainGenerator.h"

namespace {
constexpr int kStaticObjectFlag = 0x20; // btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT
}

CellSurface::CellSurface() = default;

CellSurface::~CellSurface() {
  // The proxy's objects refer to the shape, so they go first; then the shape, its mesh view and
  // the edge data.
  m_pProxy.reset();
  m_pMeshShape.reset();
  m_pMeshInterface.reset();
  m_pTriangleInfoMap.reset();
}

// The index must lie in 0 to 2047; it is not checked. Triangle 5 reads indices 15 to 17.
std::array<uint16_t, 3> CellSurface::getTriangle(int iTriangle) const {
  const size_t u = size_t(iTriangle) * 3;
  return {m_arrIndices[u], m_arrIndices[u + 1], m_arrIndices[u + 2]};
}

void CellSurface::build(int32_t iCellX, int32_t iCellY, terrain::ITerrainGenerator& generator,
                        uint16_t uWorldId) {
  const int32_t iX0 = iCellX * 64, iY0 = iCellY * 64;
  m_fLowestHeight = std::numeric_limits<float>::max();
  for (int iRow = 0; iRow < kSide; ++iRow)
    for (int iCol = 0; iCol < kSide; ++iCol) {
      // The 33rd sample falls on the far border, 64 m on, where the next cell takes its first, so
      // neighbouring cells sample the same border points.
      const float fH = generator.getHeightAt(iX0 + 2 * iCol, iY0 + 2 * iRow, 0);
      m_arrVertices[size_t(iRow * kSide + iCol)] = {float(2 * iCol), float(2 * iRow), fH, 0.0f};
      // A NaN height fails this comparison and so never becomes the lowest.
      if (fH < m_fLowestHeight) m_fLowestHeight = fH;
    }
  for (int iY = 0; iY < 64; ++iY)
    for (int iX = 0; iX < 64; ++iX) {
      const std::string sName = generator.getEffectMaterialAt(float(iX0 + iX), float(iY0 + iY));
      // Id 0 stands for an empty name and for a missing material manager.
      const uint32_t uId = g_rigworkMaterialIdManager && !sName.empty()
                               ? g_rigworkMaterialIdManager->getMaterialId(sName)
                               : 0u;
      // Here x is the major index, unlike the row-major vertices: square (3, 5) is at 3 * 64 + 5 =
      // 197. getEffectMaterial uses the same formula.
      m_arrEffectMaterials[size_t(iX * 64 + iY)] = uint8_t(uId);
    }
  size_t uAt = 0;
  for (int iRow = 0; iRow < kQuads; ++iRow)
    for (int iCol = 0; iCol < kQuads; ++iCol) {
      // P and Q are the quad's corners on the lower row, R and S those above them. Row 1, column 2
      // gives 35, 36, 68 and 69. The largest index, 1088, fits 16 bits.
      const uint16_t uP = uint16_t(iRow * kSide + iCol), uQ = uint16_t(uP + 1);
      const uint16_t uR = uint16_t(uP + kSide), uS = uint16_t(uR + 1);
      const float fQR = std::fabs(m_arrVertices[uQ][2] - m_arrVertices[uR][2]);
      const float fPS = std::fabs(m_arrVertices[uP][2] - m_arrVertices[uS][2]);
      // Cut along the diagonal whose ends differ least; ties and NaN go to Q-R.
      const bool bCutQR = !(fQR > fPS);
      // Both cuts wind their triangles counter-clockwise seen from above, so the normals point up.
      const std::array<uint16_t, 6> arrTris = bCutQR ? std::array<uint16_t, 6>{uP, uQ, uR, uQ, uS, uR}
                                                     : std::array<uint16_t, 6>{uP, uQ, uS, uP, uS, uR};
      for (uint16_t u : arrTris)
        m_arrIndices[uAt++] = u;
    }

  // The mesh refers to the member arrays by address. The strides are three 16-bit indices (6
  // bytes) and four floats (16 bytes), the fourth being padding.
  btIndexedMesh mesh;
  mesh.m_numTriangles = kTriangles;
  mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_arrIndices.data());
  mesh.m_triangleIndexStride = 6;
  mesh.m_numVertices = kSide * kSide;
  mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(m_arrVertices.data());
  mesh.m_vertexStride = 16;
  mesh.m_indexType = PHY_SHORT;
  mesh.m_vertexType = PHY_FLOAT;
  m_pMeshInterface = std::make_unique<btTriangleIndexVertexArray>();
  m_pMeshInterface->addIndexedMesh(mesh, PHY_SHORT);
  m_pMeshShape = std::make_unique<btBvhTriangleMeshShape>(m_pMeshInterface.get(), true, true);
  m_pMeshShape->setMargin(kMargin);
  m_pTriangleInfoMap = std::make_unique<btTriangleInfoMap>();
  // Needs the finished BVH, which it walks to find neighbouring triangles. The shape keeps a
  // pointer to the map, so the map is released after it.
  btGenerateInternalEdgeInfo(m_pMeshShape.get(), m_pTriangleInfoMap.get());

  // Without its proxy (not allocated, logged by the allocator) the cell has no ground in the
  // worlds; its heights and effect materials still serve.
  m_pProxy = RW_NEW_SHARED(TerrainSurfacePhysicsProxy);
  if (!m_pProxy) return;
  m_pProxy->m_uWorldId = uWorldId;
  m_pProxy->m_iCellX = iCellX;
  m_pProxy->m_iCellY = iCellY;

  btTransform frame;
  frame.setIdentity();
  // The vertices are local to the cell, so the frame carries its corner. It lies half the margin,
  // 0.02 m, below the sampled heights.
  frame.setOrigin(btVector3(float(iX0), float(iY0), -0.5f * kMargin));
  // Mass 0 makes the body static; it needs no motion state and no inertia.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_pMeshShape.get(), btVector3(0, 0, 0));
  info.m_friction = 1.0f;
  info.m_restitution = 0.5f;
  info.m_linearSleepingThreshold = 0.8f;
  info.m_angularSleepingThreshold = 1.0f;
  auto* pBody = new btRigidBody(info);
  pBody->setContactProcessingThreshold(0.0f);
  pBody->setWorldTransform(frame);
  pBody->setUserPointer(m_pProxy.get());
  // Added to the existing flags, so that Bullet's static flag stays set.
  pBody->setCollisionFlags(pBody->getCollisionFlags() | kStaticObjectFlag);
  auto makeObject = [&] {
    auto* pObject = new btCollisionObject();
    pObject->setCollisionShape(m_pMeshShape.get());
    pObject->setWorldTransform(frame);
    pObject->setUserPointer(m_pProxy.get());
    pObject->setCollisionFlags(pObject->getCollisionFlags() | kStaticObjectFlag);
    return pObject;
  };
  m_pProxy->m_pDynamicsWorldRigidBody = pBody;
  m_pProxy->m_pTickRaycastCollisionObject = makeObject();
  m_pProxy->m_pInterpolatedRaycastCollisionObject = makeObject();
}
