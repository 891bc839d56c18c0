// Linked nodes of the shipped node list over a headless renderer: their links are drawn as lines
// between them, the pair the connection editor shows in white, the others in green.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/io/DirectoryManager.h"
#include "support/FrameReadBack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::NodeEntityType;

class NodeDrawing : public FrameReadBackFixture {
protected:
  // Large enough that a link, a sixteenth of a metre wide, covers pixels from 8 m.
  NodeDrawing() : FrameReadBackFixture(640, 360) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    m_pCore->newTile(1, 1);
  }
  void TearDown() override {
    m_pCore.reset();
    FrameReadBackFixture::TearDown();
  }
  NodeEntityType& nodes() const { return *m_pCore->m_pEntities->getEntityType<NodeEntityType>(); }
  Entity place(const Vec3& position) {
    EntityCreateArgs args = EntityCreateArgs::makeNode(
        Transform(position, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {"WAYPOINT"}, {});
    return m_pCore->m_pEntities->createEntity(args);
  }
  // Keeps the frame as a PPM in RIGWORK_SHOT_DIR when it is set.
  void keep(const std::vector<Rgba>& vecPixels, const char* szName) const {
    const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
    if (szDir == nullptr) return;
    std::ofstream file(std::string(szDir) + "/" + szName + ".ppm", std::ios::binary);
    file << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vecPixels)
      file.write(reinterpret_cast<const char*>(p.data()), 3);
  }
  // Whether any pixel within two of the point's is not the sky.
  bool drawnNear(const std::vector<Rgba>& vec, const Vec3& vWorld) const {
    const Vec3 p = project(vWorld);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (!isSky(pixel(vec, uint32_t(int(p.x) + dx), uint32_t(int(p.y) + dy)))) return true;
    return false;
  }

  EditorCamera m_camera;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
};

TEST_F(NodeDrawing, LinksAreDrawnAsLinesBetweenTheirNodes) {
  ASSERT_FALSE(nodes().getCatalogue().getDescs().empty()) << "the shipped node list is read";
  const Entity a = place(Vec3(-3.0f, 0.0f, 3.0f));
  const Entity b = place(Vec3(3.0f, 0.0f, 3.0f));
  const Entity c = place(Vec3(0.0f, 0.0f, 6.0f));
  ASSERT_TRUE(a.exists() && b.exists() && c.exists());
  ASSERT_TRUE(nodes().connect(a.id, b));
  ASSERT_TRUE(nodes().connect(b.id, c));
  nodes().refresh();
  m_frameSettings.m_fFarPlane = 200.0f;
  look(Vec3(0.0f, -8.0f, 4.5f), Vec3(0.0f, 0.0f, 4.5f));
  nodes().render();
  ASSERT_EQ(nodes().getLinkLines(NodeEntityType::PlainLinks).size(), 4u);
  renderFrame();
  renderFrame();
  const std::vector<Rgba> vecPixels = backBuffer();
  keep(vecPixels, "h176-node-links");
  EXPECT_TRUE(drawnNear(vecPixels, Vec3(0.0f, 0.0f, 3.0f))) << "the link from a to b, half way";
  EXPECT_TRUE(drawnNear(vecPixels, Vec3(1.5f, 0.0f, 4.5f))) << "the link from b to c, half way";
  EXPECT_FALSE(drawnNear(vecPixels, Vec3(-1.5f, 0.0f, 4.5f))) << "a and c are not linked";

  // Unlinked, the lines go.
  ASSERT_TRUE(nodes().connect(a.id, b));
  ASSERT_TRUE(nodes().connect(b.id, c));
  nodes().render();
  renderFrame();
  EXPECT_FALSE(drawnNear(backBuffer(), Vec3(0.0f, 0.0f, 3.0f)));
}

} // namespace
