#include "PlotsmithCommon/GridEntityType.h"

#include "PlotsmithCommon/EntityCreateArgs.h"

#include "PlotsmithCommon/Plotsmith.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "renderer/LineBatch.h"

#include <algorithm>
#include <cmath>

namespace plotsmith {

namespace {

// Lines in the line material's colour word.
constexpr uint32_t kMainLine = 0xFFFFFFFFu;
// The lines float a little over their plane, so that ground lying in it does not hide them.
constexpr float kLift = 0.025f;
constexpr float kLineWidthPerStep = 0.02f;
constexpr float kMinLineWidth = 0.03125f;

void reportGrid(uint32_t uChangeBits) {
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->markChanged(uChangeBits);
}

} // namespace

GridEntityType::GridEntityType() {
  m_transform = Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(16.0f, 0.0f, 0.0f));
  m_meshTransform = Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.25f));
}

GridEntityType::~GridEntityType() {
  if (m_pLines) m_pLines->destroy();
}

bool GridEntityType::create(EntityCreateArgs& /*args*/, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  if (m_bExists) return false;
  m_bExists = true;
  m_bLinesDirty = true;
  reportGrid(ChangeFlag::Entities);
  return true;
}

void GridEntityType::destroy(uint32_t /*uId*/, bool /*bDetachLinks*/) {
  markIconsChanged();
  m_bExists = false;
  if (m_pLines) m_pLines->clear();
  reportGrid(ChangeFlag::Entities);
}

void GridEntityType::setPivotWorldTransform(uint32_t /*uId*/, const Transform& transform) {
  markIconsChanged();
  if (m_transform == transform) return;
  m_transform = transform;
  m_bLinesDirty = true;
  reportGrid(ChangeFlag::Transforms);
}

float GridEntityType::getSpacing() const {
  // The step in quarter units; a grid scaled below a quarter unit keeps its last step, since no
  // field of lines can be snapped to a step of nothing.
  const int32_t iSteps = int32_t(4.0f * m_transform.getScale().x);
  return float(iSteps > 0 ? iSteps : int32_t(m_buffer.fCellSize)) * 0.25f;
}

void GridEntityType::followCamera(const Vec3& vCamera) {
  const float fStep = getSpacing();
  if (fStep * 4.0f != m_buffer.fCellSize) {
    m_buffer.fCellSize = fStep * 4.0f;
    ++m_uBufferUploads;
    m_bLinesDirty = true;
  }
  // The plane's dominant axis stays where the grid is; the other two follow the camera in whole
  // steps.
  const Vec3 vNormal = m_transform.getRotation() * Vec3(0.0f, 0.0f, 1.0f);
  const Vec3 vAbs = glm::abs(vNormal);
  int iDominant = 0;
  if (vAbs.x >= vAbs.y)
    iDominant = vAbs.z > vAbs.x ? 2 : 0;
  else
    iDominant = vAbs.z > vAbs.y ? 2 : 1;
  Vec3 vPosition = m_transform.getPosition();
  for (int i = 0; i < 3; ++i)
    if (i != iDominant) vPosition[i] += std::trunc(vCamera[i] / fStep) * fStep;
  const Transform placed(vPosition, m_transform.getRotation(), Vec3(0.25f));
  if (!(placed == m_meshTransform)) {
    m_meshTransform = placed;
    m_bLinesDirty = true;
  }
  if (!m_bExists) return;
  if (m_bLinesDirty) rebuildLines();
}

void GridEntityType::rebuildLines() {
  const float fStep = m_buffer.fCellSize * 0.25f;
  // The lines are as wide as a fiftieth of the step, so that a coarse grid still shows from afar.
  const float fWidth = std::max(kLineWidthPerStep * fStep, kMinLineWidth);
  if (m_pLines && m_fLineWidth != fWidth) {
    m_pLines->destroy();
    m_pLines.reset();
    m_bLinesTried = false;
  }
  if (!m_pLines) {
    if (m_bLinesTried || g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr) return;
    m_bLinesTried = true;
    m_pLines = std::make_unique<LineBatch>();
    m_pLines->create("Dif", 16, nullptr, fWidth, 0.0f);
    m_fLineWidth = fWidth;
  }
  m_bLinesDirty = false;
  m_pLines->clear();
  const float fHalf = float(kHalfLines) * fStep;
  const Mat4 placement =
      Transform(m_meshTransform.getPosition(), m_meshTransform.getRotation(), Vec3(1.0f)).getMatrix();
  auto add = [&](const Vec3& a, const Vec3& b) {
    const Vec3 from = Vec3(placement * Vec4(a, 1.0f));
    const Vec3 to = Vec3(placement * Vec4(b, 1.0f));
    m_pLines->addLine(LineBatch::Line{{from.x, from.y, from.z}, {to.x, to.y, to.z}, kMainLine});
  };
  for (int32_t i = -kHalfLines; i <= kHalfLines; ++i) {
    const float f = float(i) * fStep;
    add(Vec3(-fHalf, f, kLift), Vec3(fHalf, f, kLift));
    add(Vec3(f, -fHalf, kLift), Vec3(f, fHalf, kLift));
  }
  m_pLines->submit();
}

} // namespace plotsmith
