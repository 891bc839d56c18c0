#pragma once
// Collision shapes of blocks and parts: the shape kind and parameters a child shape is built from,
// its size in cells (0.25 m), its local centre and which of its sides others stick to. Each shape
// holds the pooled physics shape of its parameters while it lives.
#include "body/ShapeBox.h"
#include "body/ShapeCollisionManager.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "core/memory/Aligned16Base.h"

#include <cstdint>
#include <vector>

class btCollisionShape;

enum CollisionShapeType : int32_t {
  CollisionShapeType_Box = 1,
  CollisionShapeType_Cylinder = 2,
  CollisionShapeType_Hull = 3,
  CollisionShapeType_Sphere = 4,
  CollisionShapeType_Slant = 5,
};

class Shape : public Aligned16Base {
public:
  static constexpr float kCellSize = 0.25f;
  // Flag byte bits.
  static constexpr uint8_t kFlagInCompound = 0x2;
  static constexpr uint8_t kFlagClientControlled = 0x4;
  // What the shape is to the build tools: a part, a block or a slant block.
  enum ShapeType : int32_t { ShapeType_Part = 1, ShapeType_Block = 2, ShapeType_Slant = 3 };

  virtual ~Shape();
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  const Uuid& getUuid() const { return m_uuid; }
  uint32_t getColor() const { return m_uColor; }
  float getDensity() const { return m_fDensity; }
  float getRestitution() const { return m_fRestitution; }
  float getFriction() const { return m_fFriction; }
  // Density times volume (kg), at least 1e-5.
  float getMass() const { return m_fMass; }
  // The bounding size in cells.
  const Vec3i& getSizeInCells() const { return m_size; }
  // The centre of the collision shape in the shape's frame, in metres.
  const Vec3& getLocalCenter() const { return m_vCentre; }
  // The pooled physics shape of the shape's parameters, taken from its pool the first time it is
  // asked for (and again after a resize). Null when the pool could not build it; the next call
  // tries again. Not locked: the child shape that owns the shape serialises the calls.
  btCollisionShape* getCollisionShape() const;
  // Whether a pooled physics shape is held now (none before the first getCollisionShape).
  bool holdsCollisionShape() const { return m_pooled.m_pShape != nullptr; }
  uint32_t getCollisionKind() const { return m_pooled.m_uKind; }
  // The pooled physics shape held now ({None, null} before the first getCollisionShape).
  const PooledCollisionShape& getPooled() const { return m_pooled; }
  // Whether the shape's physics shape is a child of a body's compound: the body's compound sets it
  // as it adds the shape and clears it as the shape leaves. Such a shape must already hold its
  // physics shape and must not be destroyed (both reported).
  bool getIsInCompound() const { return (m_uFlags & kFlagInCompound) != 0; }
  void setIsInCompound(bool bIn) {
    m_uFlags = bIn ? uint8_t(m_uFlags | kFlagInCompound) : uint8_t(m_uFlags & ~kFlagInCompound);
  }
  // 1 box, 2 cylinder, 3 hull, 4 sphere, 5 slant (not the pool kinds' numbering).
  virtual int32_t getCollisionShapeType() const = 0;
  ShapeType getShapeType() const { return m_eShapeType; }
  // Block 31, slant block 40, any other shape 32.
  uint8_t getSubType() const;
  // The cells a block or slant block is worth (its volume), 1 for any other shape.
  int32_t getCellCount() const;
  // Boxes, slants and cylinders may be merged with their neighbours for the simulation.
  virtual bool isOptimizable() const { return false; }
  // Blocks and slants take a new size (a resized block): size, mass and centre follow at once, the
  // physics shape at the next getCollisionShape. Other shapes keep theirs.
  virtual void setSize(const Vec3i& size) { (void)size; }
  // The faces others touch: all six, but a slant block's three minimum faces and +X.
  uint8_t getFaceMask() const { return m_uFaceMask; }
  // The shape's box on the grid: its size in cells and its faces.
  ShapeBox getShapeBox() const { return ShapeBox{m_size, m_uFaceMask}; }

  // The sides of a part that others stick to, as its definition says (the build tools' hint).
  uint8_t m_uStickySides = 63;
  uint8_t m_uFlags = 0;

protected:
  Shape(const Uuid& uuid, uint32_t uColor, float fDensity, float fRestitution, float fFriction);
  // One use of the pooled shape of the current parameters ({None, null} when it cannot be built).
  virtual PooledCollisionShape acquirePooled() const = 0;
  // After a resize: the held physics shape no longer matches and goes at the next ask.
  void markResized() { m_bDirty = m_pooled.m_pShape != nullptr; }

  Uuid m_uuid;
  uint32_t m_uColor;
  float m_fDensity;
  float m_fRestitution;
  float m_fFriction;
  Vec3i m_size{1, 1, 1};
  Vec3 m_vCentre{0.0f};
  float m_fMass = 1.0f;
  ShapeType m_eShapeType = ShapeType_Part;
  uint8_t m_uFaceMask = ShapeBox::kAllFaces;

private:
  void releasePooled() const;

  mutable PooledCollisionShape m_pooled;
  mutable bool m_bDirty = false;
};

class BoxShape : public Shape {
public:
  BoxShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fDensity, bool bBlock,
           float fRestitution, float fFriction);
  bool isBlock() const { return m_bBlock; }
  int32_t getCollisionShapeType() const override { return CollisionShapeType_Box; }
  bool isOptimizable() const override { return true; }
  void setSize(const Vec3i& size) override;

protected:
  PooledCollisionShape acquirePooled() const override;

private:
  bool m_bBlock;
};

class CylinderShape : public Shape {
public:
  CylinderShape(const Uuid& uuid, uint32_t uColor, int32_t iDiameter, int32_t iDepth, float fMargin,
                int32_t iAxis, float fDensity, float fRestitution, float fFriction);
  int32_t getAxis() const { return m_iAxis; }
  // In cells.
  float getRadius() const { return m_fRadius; }
  float getHalfDepth() const { return m_fHalfDepth; }
  float getMargin() const { return m_fMargin; }
  int32_t getCollisionShapeType() const override { return CollisionShapeType_Cylinder; }
  bool isOptimizable() const override { return true; }

protected:
  PooledCollisionShape acquirePooled() const override;

private:
  int32_t m_iAxis;
  float m_fRadius, m_fHalfDepth, m_fMargin;
};

class HullShape : public Shape {
public:
  HullShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fMargin,
            const std::vector<Vec3>& vecPoints, float fDensity, float fRestitution, float fFriction);
  int32_t getCollisionShapeType() const override { return CollisionShapeType_Hull; }

protected:
  PooledCollisionShape acquirePooled() const override;

private:
  float m_fMargin;
  std::vector<Vec3> m_vecPoints; // in cells
};

class SphereShape : public Shape {
public:
  SphereShape(const Uuid& uuid, uint32_t uColor, int32_t iDiameter, float fDensity, float fRestitution,
              float fFriction);
  int32_t getCollisionShapeType() const override { return CollisionShapeType_Sphere; }

protected:
  PooledCollisionShape acquirePooled() const override;

private:
  float m_fRadius; // in cells
};

class SlantShape : public Shape {
public:
  SlantShape(const Uuid& uuid, uint32_t uColor, const Vec3i& size, float fDensity, bool bPart,
             float fRestitution, float fFriction, int32_t iBack, int32_t iBottom);
  bool isPart() const { return m_bPart; }
  int32_t getBack() const { return m_iAxisB; }
  int32_t getBottom() const { return m_iAxisA; }
  // The wedge's axis codes: B its back (5 for slant blocks), A its bottom (4).
  int32_t getAxisB() const { return m_iAxisB; }
  int32_t getAxisA() const { return m_iAxisA; }
  int32_t getCollisionShapeType() const override { return CollisionShapeType_Slant; }
  bool isOptimizable() const override { return true; }
  void setSize(const Vec3i& size) override;

protected:
  PooledCollisionShape acquirePooled() const override;

private:
  bool m_bPart;
  int32_t m_iAxisB, m_iAxisA;
};
