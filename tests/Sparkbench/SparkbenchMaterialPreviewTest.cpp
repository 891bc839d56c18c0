// What the emitter panel's material rows give a person to see, read back from the back buffer of
// Sparkbench's window: emitters that show a block of the shape database drawn in the preview, as mesh
// particles on one side of the view and as debris bodies falling on the other; the texture files of a
// billboard and a mesh emitter shown by the panel's preview rows; a file row's browse that opens no
// dialog while the window is full screen.
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchProgram.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/PathGlobals.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "physics/DebrisManager.h"
#include "support/BackBufferReadBack.h"
#include "support/StartCache.h"
#include "support/TempDir.h"

#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/FileDialog.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "bootstrap/RigworkBootstrap.h"
#include "bootstrap/ToolWindow.h"
#include "renderer/dx11/d3d11_device.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sparkbench_material_preview_test {

namespace {

using Frame = BackBufferFrame;

// A block of the default content's shape database.
constexpr const char* kBlock = "4fb73361-df4a-58ab-a0ea-a64754965521";

int difference(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// An 8 x 8 picture of one colour, as an uncompressed 32-bit TGA.
void writeTga(const std::filesystem::path& path, uint8_t uRed, uint8_t uGreen, uint8_t uBlue) {
  std::ofstream out(path, std::ios::binary);
  const uint8_t arrHeader[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28};
  out.write(reinterpret_cast<const char*>(arrHeader), sizeof(arrHeader));
  for (int i = 0; i < 64; ++i) {
    const uint8_t arrPixel[4] = {uBlue, uGreen, uRed, 255};
    out.write(reinterpret_cast<const char*>(arrPixel), 4);
  }
}

// The program started on one particle file of a workspace in the temporary data root, with the
// emitter panel as tall as the window.
class SparkbenchMaterial : public testing::Test {
protected:
  void SetUp() override {
    const std::filesystem::path data = std::getenv("RIGWORK_TEST_DATA");
    setenv("RIGWORK_INSTALL_DIR", data.parent_path().c_str(), 1);
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    start_cache::seed(m_dir.path());
    ASSERT_TRUE(m_bootstrap.init(sparkbench::kBootstrapFlags, sparkbench::makeBootstrapSettings()));
    m_folder = std::filesystem::path(g_sTempPath) / "Particles";
    std::filesystem::create_directories(m_folder / "Textures");
    std::ofstream(m_folder / "edited.json") << documentText();
    std::ofstream(g_sSparkbenchSettingsFile)
        << R"({"settings": {"last_open_file": "$TEMP_DATA/Particles/edited.json",
        "background_color": [0.05, 0.1, 0.3, 1]}, "layout": {"emitter_editor": [1420, 30, 500, 1040],
        "editor_toggle": false, "particle_toggle": false}})";
    cxxopts::Options options = sparkbench::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(sparkbench::kProgramName, options, {});
    ASSERT_TRUE(outcome.result.has_value()) << outcome.sError;
    m_pApp = std::make_unique<Sparkbench>(m_bootstrap);
    ASSERT_TRUE(m_pApp->init(*outcome.result));
    ASSERT_NE(m_pApp->getDocument(), nullptr);
    ASSERT_NE(m_pApp->getInterface(), nullptr);
  }
  virtual std::string documentText() = 0;
  void TearDown() override {
    m_pApp.reset();
    m_bootstrap.shutdown();
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }
  template <typename Check> bool passUntil(Check check, int iPasses = 3000) {
    for (int i = 0; i < iPasses; ++i) {
      if (!m_pApp->runPass()) return false;
      if (check()) return true;
    }
    return false;
  }
  // Pixels of the band (a quarter to a half of the width from its side, the middle half of the
  // height) that differ from the background at the bottom middle, which nothing covers.
  static uint32_t drawnOnSide(const Frame& frame, bool bLeft) {
    const std::array<int, 3> background = frame.at(frame.uWidth / 2, frame.uHeight - 5);
    const uint32_t uFrom = bLeft ? frame.uWidth / 4 : frame.uWidth / 2 + 8;
    const uint32_t uTo = bLeft ? frame.uWidth / 2 - 8 : frame.uWidth * 3 / 4;
    uint32_t uDrawn = 0;
    for (uint32_t y = frame.uHeight / 4; y < frame.uHeight * 3 / 4; y += 2)
      for (uint32_t x = uFrom; x < uTo; x += 2)
        if (difference(frame.at(x, y), background) > 40) ++uDrawn;
    return uDrawn;
  }

  // The emitter panel's texture previews, top to bottom.
  std::vector<MyGUI::Widget*> previews() const {
    std::vector<MyGUI::Widget*> vecBoxes;
    for (const auto& [uId, row] : m_pApp->getInterface()->getPropertiesList()->getRows())
      if (MyGUI::Widget* pBox = row.get("tbox"); pBox != nullptr && pBox->getInheritedVisible())
        vecBoxes.push_back(pBox);
    std::sort(vecBoxes.begin(), vecBoxes.end(), [](const MyGUI::Widget* a, const MyGUI::Widget* b) {
      return a->getAbsoluteTop() < b->getAbsoluteTop();
    });
    return vecBoxes;
  }
  // The "..." button of the emitter panel's file row with that label, or null.
  MyGUI::Widget* browseButton(const std::string& sLabel) const {
    for (const auto& [uId, row] : m_pApp->getInterface()->getPropertiesList()->getRows()) {
      auto* pText = row.get("text") ? row.get("text")->castType<MyGUI::TextBox>(false) : nullptr;
      if (pText != nullptr && pText->getCaption() == sLabel && row.get("button") != nullptr &&
          row.get("edit") != nullptr)
        return row.get("button");
    }
    return nullptr;
  }
  // The emitter list's row of the emitter of that name, or null.
  MyGUI::Widget* emitterButton(const std::string& sName) const {
    for (const auto& [uId, row] : m_pApp->getInterface()->getEmitterList()->getRows())
      if (MyGUI::Widget* pMain = row.get("button"); pMain != nullptr)
        if (auto* pButton = pMain->castType<EditorButton>(false);
            pButton != nullptr && pButton->mText != nullptr && pButton->mText->getCaption() == sName)
          return pMain;
    return nullptr;
  }

  TempDir m_dir;
  std::filesystem::path m_folder;
  RigworkBootstrap m_bootstrap;
  std::unique_ptr<Sparkbench> m_pApp;
};

// Cubes that stay where they are born, left of the middle as the view looks (+x is to its left),
// and chips that fall from the right of the middle; both live a second.
class SparkbenchShapePreview : public SparkbenchMaterial {
protected:
  std::string documentText() override {
    const std::string sShape = std::string(R"("material": {"shapeUuid": ")") + kBlock + R"("})";
    return R"({"system": {"emitters": [
        {"name": "cubes", "particle": "mesh", "max_particles": 20, "mesh_size": [1, 1, 1], )" +
           sShape + R"(, "emitter": [{"type": "point",
          "position": [0.35, 0, 0.1], "emission_rate": 20, "time_to_live": 1, "velocity": 0,
          "keep_local": false, "color": [1, 0.1, 0.1, 1]}]},
        {"name": "chips", "particle": "debris", "max_particles": 20, "mesh_size": [1, 1, 1], )" +
           sShape + R"(, "emitter": [{"type": "point",
          "position": [-0.35, 0, 0.5], "emission_rate": 20, "time_to_live": 1, "velocity": 0,
          "color": [0.1, 1, 0.1, 1]}]}]}})";
  }
};

TEST_F(SparkbenchShapePreview, MeshParticlesAndDebrisBodiesOfABlockAreDrawnWhereTheirEmittersAre) {
  ASSERT_EQ(m_pApp->getDocument()->getSystem()->emitters.size(), 2u);
  ParticleScene& scene = *m_pApp->getParticleSystemManager()->getParticleScene(0);
  // The mesh emitter's cubes are a drawable of the scene with live instances; the debris emitter's
  // particles are bodies of the tool's debris manager.
  ASSERT_TRUE(passUntil([&] {
    const auto& vecActive = scene.getActiveRenderables();
    return !vecActive.empty() && vecActive.front()->vecInstances.size() >= 3;
  })) << "no mesh particle drawable";
  ASSERT_NE(m_pApp->getDebrisManager(), nullptr);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getDebrisManager()->getDebrisCount() >= 3; }))
      << "no debris body";
  // Both are drawn: the cubes left of the middle, the falling chips right of it.
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 5 != 0) return false;
    frame = readBackBufferFrame();
    return drawnOnSide(frame, true) > 100 && drawnOnSide(frame, false) > 40;
  })) << drawnOnSide(frame, true)
      << " drawn left, " << drawnOnSide(frame, false) << " right";
  keepShot(frame, "sparkbench-shape-particles");
  // Coloured as their emitters: the cubes warm, the chips green.
  uint32_t uRed = 0, uGreen = 0;
  for (uint32_t y = frame.uHeight / 4; y < frame.uHeight * 3 / 4; y += 2)
    for (uint32_t x = frame.uWidth / 4; x < frame.uWidth * 3 / 4; x += 2) {
      const std::array<int, 3> c = frame.at(x, y);
      const bool bLeft = x < frame.uWidth / 2;
      uRed += bLeft && c[0] > c[1] + 30 && c[0] > c[2] + 30;
      uGreen += !bLeft && c[1] > c[0] + 30 && c[1] > c[2] + 30;
    }
  EXPECT_GT(uRed, 50u);
  EXPECT_GT(uGreen, 20u);
}

// A billboard emitter with a texture of the workspace and a mesh emitter with its four maps, each
// file a picture of its own colour.
class SparkbenchTexturePreview : public SparkbenchMaterial {
protected:
  std::string documentText() override {
    writeTga(m_folder / "Textures" / "red.tga", 230, 20, 20);
    writeTga(m_folder / "Textures" / "green.tga", 20, 230, 20);
    writeTga(m_folder / "Textures" / "blue.tga", 20, 20, 230);
    writeTga(m_folder / "Textures" / "yellow.tga", 230, 230, 20);
    writeTga(m_folder / "Textures" / "magenta.tga", 230, 20, 230);
    return R"({"system": {"emitters": [
        {"name": "flat", "material": {"diffuse": "Textures/red.tga"}},
        {"name": "cube", "particle": "mesh", "material": {"material_name": "Default",
          "mesh_diffuse": "Textures/green.tga", "normal_map": "$TEMP_DATA/Particles/Textures/blue.tga",
          "ASG_map": "Textures/yellow.tga", "AO_map": "Textures/magenta.tga"}}]}})";
  }
  // The colour drawn in the middle of a preview.
  static std::array<int, 3> middleOf(const Frame& frame, const MyGUI::Widget* pBox) {
    const MyGUI::IntCoord c = pBox->getAbsoluteCoord();
    return frame.at(uint32_t(c.left + c.width / 2), uint32_t(c.top + c.height / 2));
  }
};

TEST_F(SparkbenchTexturePreview, TheBillboardsTextureAndTheMeshsFourMapsShowInTheirPreviewRows) {
  menu_driver::focus();
  // The billboard emitter, selected at the start: one preview, above its "Texture" row, in red.
  ASSERT_TRUE(passUntil([&] { return previews().size() == 1 && browseButton("Texture") != nullptr; }, 200));
  auto near = [](const std::array<int, 3>& c, const std::array<int, 3>& want) {
    return difference(c, want) < 60;
  };
  Frame frame;
  ASSERT_TRUE(passUntil(
      [&] {
        frame = readBackBufferFrame();
        return near(middleOf(frame, previews()[0]), {230, 20, 20});
      },
      400))
      << middleOf(frame, previews()[0])[0] << "," << middleOf(frame, previews()[0])[1];
  EXPECT_LT(previews()[0]->getAbsoluteTop(), browseButton("Texture")->getAbsoluteTop());
  EXPECT_GE(previews()[0]->getWidth(), 64);

  // The mesh emitter chosen in the list: a preview above each of its four map rows, each its own
  // file's colour, the diffuse one named through its data folder's key.
  MyGUI::Widget* pCube = emitterButton("cube");
  ASSERT_NE(pCube, nullptr);
  const MyGUI::IntPoint point = menu_driver::middle(pCube);
  menu_driver::click(point.left, point.top);
  ASSERT_TRUE(passUntil([&] { return previews().size() == 4 && browseButton("AO Map") != nullptr; }, 200));
  const struct {
    const char* szRow;
    std::array<int, 3> colour;
  } arrMaps[] = {{"Diffuse", {20, 230, 20}},
                 {"Normal Map", {20, 20, 230}},
                 {"ASG Map", {230, 230, 20}},
                 {"AO Map", {230, 20, 230}}};
  ASSERT_TRUE(passUntil(
      [&] {
        frame = readBackBufferFrame();
        const std::vector<MyGUI::Widget*> vecBoxes = previews();
        for (size_t i = 0; i < 4; ++i)
          if (!near(middleOf(frame, vecBoxes[i]), arrMaps[i].colour)) return false;
        return true;
      },
      400));
  keepShot(frame, "sparkbench-texture-previews");
  const std::vector<MyGUI::Widget*> vecBoxes = previews();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(arrMaps[i].szRow);
    const int iRowTop = browseButton(arrMaps[i].szRow)->getAbsoluteTop();
    EXPECT_LT(vecBoxes[i]->getAbsoluteTop(), iRowTop);
    if (i > 0) {
      EXPECT_GT(vecBoxes[i]->getAbsoluteTop(), browseButton(arrMaps[i - 1].szRow)->getAbsoluteTop());
    }
  }
}

TEST_F(SparkbenchTexturePreview, ABrowseWhileTheWindowIsFullScreenOpensNoDialog) {
  menu_driver::focus();
  ToolWindowRecord* pWindow = m_bootstrap.getWindow();
  ASSERT_TRUE(pWindow != nullptr && pWindow->pWindow);
  auto clickBrowse = [&] {
    MyGUI::Widget* pBrowse = nullptr;
    ASSERT_TRUE(passUntil([&] { return (pBrowse = browseButton("Texture")) != nullptr; }, 200));
    const MyGUI::IntPoint point = menu_driver::middle(pBrowse);
    menu_driver::click(point.left, point.top);
  };
  ASSERT_TRUE(pWindow->pWindow->setFullscreen(true));
  ASSERT_TRUE(passUntil([] { return rend::D3D11Device::getInstance()->isFullscreen(); }, 200));
  clickBrowse();
  // The click went to the button (the same frames open the dialog outside full screen) and nothing
  // opened.
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(m_pApp->runPass());
  EXPECT_EQ(DialogUtil::getOpenDialog(), nullptr);
  EXPECT_EQ(m_pApp->getDocument()->getSystem()->emitters[0].diffuse, "Textures/red.tga");

  ASSERT_TRUE(pWindow->pWindow->setFullscreen(false));
  ASSERT_TRUE(passUntil([] { return !rend::D3D11Device::getInstance()->isFullscreen(); }, 200));
  clickBrowse();
  ASSERT_TRUE(passUntil([] { return DialogUtil::getOpenDialog() != nullptr; }, 200));
  DialogUtil::getOpenDialog()->cancel();
}

} // namespace

} // namespace sparkbench_material_preview_test
