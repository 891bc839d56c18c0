// Linked nodes of the shipped node list over a headless renderer: their links are drawn as lines
// between them, the pair the connection editor shows in white, the others in green. A reflection
// node hands its box to the reflection probes while the reflections switch is on.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/io/DirectoryManager.h"
#include "renderer/ReflectionManager.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace node_drawing_test {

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

// The probe slot of a node after a frame's submissions are taken, null when it has none.
const ReflectionProbeSlot* probeOf(ReflectionManager& probes, uint32_t uId) {
  probes.update(Vec3(0.0f));
  for (uint32_t i = 0; i < ReflectionManager::kSlotCount; ++i)
    if (probes.getSlot(i).uId == uId) return &probes.getSlot(i);
  return nullptr;
}

TEST_F(NodeDrawing, AReflectionNodeHandsItsBoxToTheProbesWhileItsSwitchIsOn) {
  ReflectionManager& probes = *m_pStates->getReflectionManager();
  // Turned a quarter about z: its x and y sizes trade places, and the box keeps its low corner low.
  const Quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  const Vec3 centre(4.0f, -2.0f, 3.0f);
  EntityCreateArgs args =
      EntityCreateArgs::makeNode(Transform(centre, quarter, Vec3(1.0f, 2.0f, 0.5f)), {"REFLECTION"}, {});
  const Entity reflection = m_pCore->m_pEntities->createEntity(args);
  const Entity waypoint = place(Vec3(0.0f, 0.0f, 2.0f));
  ASSERT_TRUE(reflection.exists() && waypoint.exists());

  nodes().m_bShowReflections = false;
  nodes().render();
  EXPECT_EQ(probeOf(probes, reflection.id), nullptr) << "the switch is off";

  nodes().m_bShowReflections = true;
  nodes().render();
  const ReflectionProbeSlot* pSlot = probeOf(probes, reflection.id);
  ASSERT_NE(pSlot, nullptr);
  EXPECT_EQ(pSlot->centre, centre);
  const Vec3 half(4.0f, 2.0f, 1.0f);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(pSlot->boxMin[k], centre[k] - half[k], 1e-4f) << k;
    EXPECT_NEAR(pSlot->boxMax[k], centre[k] + half[k], 1e-4f) << k;
  }
  EXPECT_EQ(probeOf(probes, waypoint.id), nullptr) << "only reflection nodes have a box";
}

} // namespace

} // namespace node_drawing_test
