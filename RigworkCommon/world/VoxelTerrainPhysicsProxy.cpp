/*
 * Turns one chunk's voxels into a static Bullet triangle mesh and hands the body to the base
 * class. buildPhysicsProxy meshes the voxels in world coordinates, and build moves the result into
 * members that Bullet reads in place. Vectors, mesh interface, shape and body each lean on the one
 * before, so teardown runs from the body back.
 */
#include "world/VoxelTerrainPhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "core/memory/MemoryManager.h"
#include "terrain/VoxelMesher.h"

VoxelTerrainPhysicsProxy::VoxelTerrainPhysicsProxy(uint16_t uWorldId) { m_uWorldId = uWorldId; }

VoxelTerrainPhysicsProxy::~VoxelTerrainPhysicsProxy() {
  // The collision objects use the shape: the base deletes them, so they go first here.
  deleteObjects();
  // The shape holds a plain pointer to the mesh interface, so it goes first.
  m_pShape.reset();
  m_pMeshInterface.reset();
}

std::unique_ptr<VoxelTerrainPhysicsProxy>
VoxelTerrainPhysicsProxy::buildPhysicsProxy(const terrain::TransvoxelTables& tables, const uint8_t* pVoxels,
                                            int32_t iChunkX, int32_t iChunkY, int32_t iChunkZ,
                                            uint16_t uWorldId) {
  terrain::VoxelMesh mesh;
  // Chunk units become metres: chunk (2, -1, 0) starts at (32, -16, 0).
  const Vec3f origin(float(iChunkX * 16), float(iChunkY * 16), float(iChunkZ * 16));
  if (!terrain::extractCollisionMesh(tables, origin, pVoxels, mesh) || mesh.vecVertices.empty())
    return nullptr;
  // Null when the proxy cannot be allocated (logged by the allocator): the chunk stays without
  // collision, as an empty one does.
  std::unique_ptr<VoxelTerrainPhysicsProxy> pProxy(RW_NEW(VoxelTerrainPhysicsProxy, uWorldId));
  if (!pProxy) return nullptr;
  pProxy->build(std::move(mesh.vecVertices), std::move(mesh.vecIndices));
  return pProxy;
}

void VoxelTerrainPhysicsProxy::build(std::vector<Vec3f> vecPositions, std::vector<uint16_t> vecIndices) {
  // Bullet copies neither array, so both must stay unchanged for as long as the shape lives.
  m_vecPositions = std::move(vecPositions);
  m_vecIndices = std::move(vecIndices);
  btIndexedMesh mesh;
  mesh.m_numTriangles = int(m_vecIndices.size() / 3);
  mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_vecIndices.data());
  // Three 16-bit indices make 6 bytes, as three floats make the 12 of a vertex.
  mesh.m_triangleIndexStride = 6;
  mesh.m_numVertices = int(m_vecPositions.size());
  mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(m_vecPositions.data());
  mesh.m_vertexStride = 12;
  mesh.m_indexType = PHY_SHORT;
  mesh.m_vertexType = PHY_FLOAT;
  m_pMeshInterface = std::make_unique<btTriangleIndexVertexArray>();
  m_pMeshInterface->addIndexedMesh(mesh, PHY_SHORT);
  m_pShape = std::make_unique<btBvhTriangleMeshShape>(m_pMeshInterface.get(), true, true);
  m_pShape->setMargin(kMargin);

  // Zero mass makes the body static; the vertices are already in world space, so it stays at the
  // identity transform.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_pShape.get(), btVector3(0, 0, 0));
  info.m_friction = 1.0f;
  info.m_restitution = 0.5f;
  auto* pBody = new btRigidBody(info);
  pBody->setContactProcessingThreshold(0.0f);
  adoptHiddenObjects(pBody, btTransform::getIdentity());
}
