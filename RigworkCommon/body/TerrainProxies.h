#pragma once
// Proxies of terrain pieces that the physics world holds: ground surfaces and placed assets.
#include "body/PhysicsProxy.h"

#include <array>
#include <cstdint>

struct AssetPhysicsMaterial; // body/AssetPhysics.h

class TerrainSurfacePhysicsProxy : public PhysicsProxy {
public:
  PhysicsProxyType getType() const override { return PhysicsProxyType::TerrainSurface; }
  int32_t getCollisionGroup() const override { return CollisionFilter::TerrainSurface; }
  int32_t getCollisionMask() const override { return CollisionFilter::TerrainMask; }
  int32_t m_iCellX = 0;
  int32_t m_iCellY = 0;
};

class TerrainAssetPhysicsProxy : public PhysicsProxy {
public:
  PhysicsProxyType getType() const override { return PhysicsProxyType::TerrainAsset; }
  int32_t getCollisionGroup() const override { return CollisionFilter::TerrainAsset; }
  int32_t getCollisionMask() const override { return CollisionFilter::TerrainMask; }
  std::array<uint8_t, 16> m_arrAssetId{};
  int32_t m_iMaterialId = 0;
  float m_fMass = 0.0f;
  // The collision record of its type (material and mass for collision effects) when the placement
  // gives one; it outlives the proxy.
  const AssetPhysicsMaterial* m_pAssetPhysics = nullptr;
};
