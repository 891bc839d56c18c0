#pragma once
// The editing grid of the 3D view (kind 4): at most one per tile, an entity so that the user can
// select it and move, turn and size it with the gizmo. While it exists its lines are drawn in the
// grid's plane around the camera, moved by whole grid steps so that they seem endless. The x
// component of the grid's scale is its step in world units; the other two are not used. The
// grid's transform outlives destroy, so a grid made again stands where the last one stood. Never
// saved in tiles or prefabs. Main (editor) thread only.
#include "PlotsmithCommon/EntityTypeI.h"

#include <array>
#include <cstdint>
#include <memory>

class LineBatch;

namespace plotsmith {

class GridEntityType : public EntityTypeI {
public:
  // What the grid's lines are drawn with: the cell size (the step in quarter units), the half
  // extent of the line field in quarter units, and the two line colours.
  struct GridBuffer {
    float fCellSize = 16.0f;
    float fExtent = 1024.0f;
    std::array<float, 2> arrReserved{};
    std::array<float, 4> arrLineColour{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> arrSecondColour{0.6f, 0.6f, 0.6f, 0.6f};
  };
  static_assert(sizeof(GridBuffer) == 48, "the grid buffer is 48 bytes");

  GridEntityType();
  ~GridEntityType() override;

  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Grid; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Grid; }
  // Shows the grid; false when one exists already. The arguments' transform is not used.
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t /*uId*/) const override { return m_bExists; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  std::string getName(uint32_t /*uId*/) const override { return "Grid"; }
  Transform getPivotWorldTransform(uint32_t /*uId*/) const override { return m_transform; }
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  uint8_t getScaleFlags(uint32_t /*uId*/) const override {
    return ScaleFlag::Scalable | ScaleFlag::QuarterUnits | ScaleFlag::Uniform;
  }
  bool isTransformRestricted(uint32_t /*uId*/) const override { return true; }
  Vec3 getIconTint(uint32_t /*uId*/) const override { return Vec3(1.0f, 0.0f, 1.0f); }

  // The step between the grid's lines in world units: its scale's x snapped down to quarter
  // units (a scale below a quarter unit keeps the last step).
  float getSpacing() const;
  // Each frame with the camera's position: the step follows the scale, the lines the camera.
  void followCamera(const Vec3& vCamera);

  // The line field's centre, as the last update placed it, and its turn (the grid's).
  const Transform& getMeshTransform() const { return m_meshTransform; }
  const GridBuffer& getBuffer() const { return m_buffer; }
  // How often the grid buffer was written since construction.
  uint32_t getBufferUploads() const { return m_uBufferUploads; }
  bool isShown() const { return m_bExists; }
  // The drawn lines (made where a renderer runs); null before the first drawn frame.
  const LineBatch* getLines() const { return m_pLines.get(); }

  // The lines of a field of 2 x kHalfLines + 1 lines each way, kStep apart, about the origin of
  // the plane z = 0 of a transform: what the batch draws for a step and a placement.
  static constexpr int32_t kHalfLines = 64;

private:
  void rebuildLines();

  std::unique_ptr<LineBatch> m_pLines;
  bool m_bLinesTried = false;
  bool m_bLinesDirty = true;
  float m_fLineWidth = 0.0f;
  Transform m_transform;
  Transform m_meshTransform;
  GridBuffer m_buffer;
  uint32_t m_uBufferUploads = 0;
  bool m_bExists = false;
};

} // namespace plotsmith
