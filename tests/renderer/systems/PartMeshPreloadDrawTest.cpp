// A part whose mesh was started loading on a worker before the part is first shown, read back from
// the drawn frame: shown after that load ended (and before any resource update), or while the load
// is held in flight, it draws the same pixels as a part whose mesh loads when it is shown.
#include "Resources/MaterialManager.h"
#include "Resources/MeshResource.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderableUtil.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeManager.h"
#include "support/FrameReadBack.h"
#include "support/ThreadGate.h"

#include <json/reader.h>
#include <json/value.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace part_mesh_preload_draw_test {

namespace {

// The default logic gate's look, on a mesh of the case's own (a copy of the gate's model file).
Json::Value gateRenderable(const std::string& sMesh) {
  Json::Value root;
  Json::Value& lod = root["lodList"][0];
  lod["mesh"] = sMesh;
  Json::Value& subMesh = lod["subMeshList"][0];
  subMesh["material"] = "DifAsg";
  subMesh["textureList"][0] = "$GAME_DATA/Textures/Parts/part_dif.tga";
  subMesh["textureList"][1] = "$GAME_DATA/Textures/Parts/part_asg.tga";
  return root;
}

class PartMeshPreloadDrawTest : public FrameReadBackFixture {
protected:
  PartMeshPreloadDrawTest() : FrameReadBackFixture(96, 72) { m_bLoadingPhase = true; }

  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_pTransforms = std::make_unique<TransformManager>();
    m_pShapes = std::make_unique<ShapeRendering>();
    ShapeRenderingSource source;
    source.fnLoadPartRenderable = [this](const Uuid& uuid,
                                         int32_t iMode) -> std::shared_ptr<rend::Renderable> {
      const auto found = m_renderables.find(uuid.toString());
      if (found == m_renderables.end()) return nullptr;
      return RenderableUtil::parseRenderable(
          found->second,
          rend::RenderableLoadOptions{
              iMode == 0 ? MaterialCategory_Parts : MaterialCategory_PartsFulltransform, false, false},
          "gate");
    };
    m_pShapes->setSource(std::move(source));
    m_pShapes->init();
    m_pSystem = std::make_unique<rend::DynamicShapeRenderSystem>(m_group);
    m_pSystem->setEnabled(true);
    m_pStates->registerShapeRenderSystem(m_pSystem.get());
    look(Vec3(0.15f, -0.45f, 0.35f), Vec3(0.0f, 0.0f, 0.0f));
  }
  void releaseScene() override {
    m_pResources->setMeshPreloadHook({});
    if (m_pSystem) m_pStates->unregisterShapeRenderSystem(m_pSystem.get());
    m_pSystem.reset();
    m_group.clear();
    m_pShapes.reset();
    m_pTransforms.reset();
  }

  // A part of its own uuid on its own mesh copy; the mesh loads (flags, path) its renderable asks.
  Uuid newPart(const std::string& sName) {
    std::filesystem::create_directories(m_dir / "Mesh");
    const std::string sFile = "Mesh/" + sName + ".obj";
    std::filesystem::copy_file(std::string(std::getenv("RIGWORK_TEST_DATA")) + "/Data/Mesh/Parts/device.obj",
                               m_dir / sFile, std::filesystem::copy_options::overwrite_existing);
    const Uuid uuid =
        Uuid::fromString("6a1f0c2e-0000-4000-8000-00000000000" + std::to_string(m_renderables.size()));
    m_renderables[uuid.toString()] = gateRenderable("$TEST_DATA/" + sFile);
    return uuid;
  }
  std::vector<std::pair<uint64_t, std::string>> loadsOf(const Uuid& uuid) const {
    return RenderableUtil::meshLoadsOf(m_renderables.at(uuid.toString()),
                                       rend::RenderableLoadOptions{MaterialCategory_Parts, false, false});
  }
  // The first frame that shows the part alone at the origin (its renderable made in it).
  std::vector<Rgba> showFirst(const Uuid& uuid) {
    m_group.clear();
    const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
    m_group.setTransformIndex(uBody, m_pTransforms->createTransform(1, TransformKind_Body, Mat4(1.0f)));
    rend::PartDesc desc;
    desc.uuid = uuid;
    desc.uColor = 0xEEEEEEFFu;
    m_group.setPartDesc(m_group.addShape(desc, uBody), desc);
    m_pTransforms->uploadBuffers();
    renderFrame();
    return backBuffer();
  }

  std::map<std::string, Json::Value> m_renderables;
  std::unique_ptr<TransformManager> m_pTransforms;
  std::unique_ptr<ShapeRendering> m_pShapes;
  rend::DynamicShapeGroup m_group;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pSystem;
};

TEST_F(PartMeshPreloadDrawTest, APartShownWhileOrAfterItsMeshLoadsAheadDrawsAsOneLoadedWhenShown) {
  enum class Ahead { No, Done, InFlight };
  struct Case {
    const char* szName;
    Ahead eAhead;
  };
  const Case arrCases[] = {
      {"loaded when shown", Ahead::No},
      {"loaded ahead, shown before any update", Ahead::Done},
      {"shown while the load ahead is in flight", Ahead::InFlight},
  };
  m_pTransforms->uploadBuffers();
  renderFrame();
  const std::vector<Rgba> vecEmpty = backBuffer();
  std::vector<Rgba> vecReference;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const Uuid uuid = newPart("gate" + std::to_string(int(c.eAhead)));
    const auto vecLoads = loadsOf(uuid);
    ASSERT_EQ(vecLoads.size(), 1u);
    const size_t uMeshes = m_pResources->getMeshCount();
    std::atomic<int> iHookCalls{0};
    ThreadGate entered, release;
    std::thread opener;
    if (c.eAhead == Ahead::InFlight) {
      m_pResources->setMeshPreloadHook([&](const std::string&) {
        ++iHookCalls;
        entered.open();
        release.wait();
      });
      opener = std::thread([&] {
        entered.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        release.open();
      });
    }
    if (c.eAhead != Ahead::No) m_pResources->preloadMeshes(vecLoads);
    if (c.eAhead == Ahead::Done) m_pResources->waitForMeshPreloads();
    if (c.eAhead == Ahead::InFlight) entered.wait();
    const std::vector<Rgba> vecFirst = showFirst(uuid);
    if (opener.joinable()) opener.join();
    m_pResources->waitForMeshPreloads();
    m_pResources->setMeshPreloadHook({});
    if (c.eAhead == Ahead::InFlight) {
      EXPECT_EQ(iHookCalls.load(), 1) << "the load in flight is the one";
    }
    EXPECT_EQ(m_pResources->getMeshCount(), uMeshes + 1) << "the mesh loaded once";
    ASSERT_TRUE(m_log.errors().empty()) << m_log.all();
    uint32_t uDrawn = 0;
    for (size_t i = 0; i < vecFirst.size(); ++i)
      uDrawn += vecFirst[i] != vecEmpty[i];
    EXPECT_GT(uDrawn, 200u) << "the part is drawn in the frame that first shows it";
    if (c.eAhead == Ahead::No) {
      vecReference = vecFirst;
      continue;
    }
    uint32_t uDiffer = 0;
    for (size_t i = 0; i < vecFirst.size(); ++i)
      uDiffer += vecFirst[i] != vecReference[i];
    EXPECT_EQ(uDiffer, 0u);
  }
}

} // namespace

namespace {

// What the shape database starts ahead for a part is every mesh showing the part then reads (its
// renderable's and its skeleton's): making the part's renderable and taking its skeleton afterwards
// loads nothing more.
TEST_F(PartMeshPreloadDrawTest, APartsLoadsAheadAreAllThatShowingItLoads) {
  ShapeManager shapes;
  shapes.loadShapeSetList("$GAME_DATA/Objects/Database/shapesets.json", 0);
  const Uuid lamp = Uuid::fromString("002442e2-3ce2-529c-8fbf-76d38ce6d83a");
  ASSERT_TRUE(shapes.isPart(lamp)) << m_log.all();
  const size_t uBefore = m_pResources->getMeshCount();
  shapes.preloadPartMeshes({lamp, lamp});
  m_pResources->waitForMeshPreloads();
  const size_t uAhead = m_pResources->getMeshCount();
  EXPECT_GT(uAhead, uBefore);
  ASSERT_NE(shapes.createPartRenderable(lamp, 0), nullptr);
  shapes.getPartSkeleton(lamp);
  EXPECT_EQ(m_pResources->getMeshCount(), uAhead);
}

} // namespace

} // namespace part_mesh_preload_draw_test
