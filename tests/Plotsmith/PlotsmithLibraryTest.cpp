// The tile editor's library windows in the Plotsmith program's real window, driven by SDL events:
// the asset library shows the shipped assets with their pictures, a drag out of a cell places an
// asset and a harvestable where the pointer is let go over the view, the new-tile window makes a
// tile of the size clicked, the tile browser lists the shipped tiles and opens the one clicked, and
// a tile that does not read leaves the open one with a message naming the file. Each step waits for
// what the one before must have done.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWindows.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "PlotsmithDriver.h"
#include "Resources/TextureResource.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/DirectoryManager.h"
#include "core/io/StartupDirectories.h"
#include "editor/DataLibrary.h"
#include "gui/PopUpManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/DecalManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/StartCache.h"
#include "support/TempDir.h"
#include "support/TestImages.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace plotsmith_library_test {

namespace {

namespace fs = std::filesystem;
using namespace plotsmith;

// A captured picture of the window, four bytes a pixel, top row first, so widget coordinates index
// it directly. A default-made frame has zero size and no pixels, which is also what readFrame
// returns when it cannot capture. Tests fill frames inside their steps and inspect them after the
// run, when the program is gone.
struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  std::array<int, 3> at(int iX, int iY) const {
    // Pixel (x, y) starts at byte (y * width + x) * 4. With a width of 1280, pixel (10, 2) starts
    // at byte 10280. Nothing is range checked here, so the caller must pass a point inside the
    // frame. The fourth byte is left out of the result.
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
  // How many different colours a box holds (a picture has many, a flat panel one or two).
  size_t colours(int iLeft, int iTop, int iWidth, int iHeight) const {
    // The box is clipped to the frame on all four sides, so a box reaching past the edge counts
    // just its visible part. An empty frame gives 0.
    std::set<int> setColours;
    for (int y = std::max(0, iTop); y < std::min(int(uHeight), iTop + iHeight); ++y)
      for (int x = std::max(0, iLeft); x < std::min(int(uWidth), iLeft + iWidth); ++x) {
        const std::array<int, 3> c = at(x, y);
        // Each channel is cut to 32 steps of 8 and the three are packed into 15 bits, so slight
        // shading does not pass for many colours. Red 16 and red 23 both become 2 and count once,
        // while 24 becomes 3. Colour (24, 40, 255) packs to 3 << 10 | 5 << 5 | 31, which is 3263.
        setColours.insert((c[0] / 8) << 10 | (c[1] / 8) << 5 | (c[2] / 8));
      }
    return setColours.size();
  }
};

// Copies the back buffer into a texture the processor can read, then takes it row by row. It must
// run inside a step, while the program and its device are alive. Any failure gives back an empty
// frame instead of stopping the test, so callers that measure pixels first assert that there are
// some.
Frame readFrame(PlotsmithStandalone& program) {
  Frame frame;
  rend::Renderer* pRenderer = program.getBootstrap().getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr || pDevice->getGpuDevice() == nullptr || !pDevice->getBackBuffer()) return frame;
  gpu::Device& gpuDevice = *pDevice->getGpuDevice();
  // Starting from the back buffer's own description keeps size and format equal, which a
  // whole-resource copy requires. Only the usage, binding, access and mip fields are then changed,
  // because in the D3D11 model a staging texture takes no bind flags and needs read access to be
  // mapped.
  gpu::Texture2DDesc desc = pDevice->getBackBuffer()->getDesc();
  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  desc.uMipLevels = 1;
  gpu::Texture2DPtr pStaging;
  if (gpuDevice.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return frame;
  gpu::Context& context = gpuDevice.getImmediateContext();
  context.copyResource(pStaging.get(), pDevice->getBackBuffer().get());
  gpu::MappedSubresource mapped;
  if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return frame;
  // The size is stored once the map has worked, so a frame from any earlier return stays 0 by 0
  // and matches its empty pixel list.
  frame.uWidth = desc.uWidth;
  frame.uHeight = desc.uHeight;
  frame.vecPixels.resize(size_t(desc.uWidth) * desc.uHeight * 4);
  // Rows are taken in reverse, since the copied texture has the bottom of the picture first. With
  // a height of 720, frame row 0 comes from mapped row 719. The source offset uses the mapped row
  // pitch, which may be larger than width * 4 because of padding, while the frame's own rows are
  // packed tightly.
  for (uint32_t uRow = 0; uRow < desc.uHeight; ++uRow)
    std::memcpy(&frame.vecPixels[size_t(uRow) * desc.uWidth * 4],
                static_cast<const uint8_t*>(mapped.pData) +
                    size_t(desc.uHeight - 1 - uRow) * mapped.uRowPitch,
                size_t(desc.uWidth) * 4);
  context.unmap(pStaging.get(), 0);
  return frame;
}

// The shot goes to the notes folder as a picture (PPM, turned into PNG by the caller's tools).
void keepShot(const Frame& frame, const std::string& sName) {
  // Without the environment variable, or with an empty frame, nothing is written and the test's
  // outcome is unaffected. The folder itself is not created here.
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || frame.vecPixels.empty()) return;
  std::ofstream out(fs::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
  // A P6 picture holds three bytes a pixel, so the loop steps by four and writes the first three,
  // dropping the fourth.
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}

// The middle of the cell an item is drawn in, as the item box placed it.
MyGUI::IntPoint cellCentre(MyGUI::ItemBox* pBox, size_t uIndex, int /*iWidth*/, int /*iHeight*/) {
  // The centre comes from the live widget, so it follows scrolling and layout. An index with no
  // widget yields (-1, -1), which a waiting step can test to learn that the cell is not there yet.
  // A 96 by 120 cell at (200, 400) gives (248, 460).
  MyGUI::Widget* pCell = pBox->getWidgetByIndex(uIndex);
  if (pCell == nullptr) return {-1, -1};
  const MyGUI::IntCoord cell = pCell->getAbsoluteCoord();
  return {cell.left + cell.width / 2, cell.top + cell.height / 2};
}

// Gives the position of the first item with this name, or the list's size when there is none, so
// callers compare the result with the size. The same number serves as the item box's index,
// because the tests treat both as being in the same order.
size_t indexOf(const std::vector<AssetListItem>& vecItems, const std::string& sName) {
  for (size_t u = 0; u < vecItems.size(); ++u)
    if (vecItems[u].name == sName) return u;
  return vecItems.size();
}

// The steps of a run: each waits for its condition, then acts once.
struct Step {
  // Names the step in the failure message when its turn never comes.
  std::string sWhat;
  // Asked again on each drawn frame until it returns true, so it must return quickly and tolerate
  // widgets that do not exist yet. Some conditions also record what they see on the way, which
  // works because of this polling.
  std::function<bool(PlotsmithStandalone&)> ready;
  std::function<void(PlotsmithStandalone&)> act;
};

// Gives each test its own user, log and install locations and a way to drive the real program
// through a list of steps. A test builds its steps, calls run, which blocks until the program has
// quit, and then checks the values its steps stored in local variables.
class PlotsmithLibrary : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // The check comes before the path is made, because building a path from a null pointer is
    // undefined. A failed assertion here also keeps the test body from running.
    ASSERT_NE(szData, nullptr);
    m_data = szData;
    // These variables must be set before the startup locations are read from the environment a few
    // lines below. The user and log folders lie in the test's own temporary folder, and the last
    // argument of 1 replaces values left by an earlier test in the same process.
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", m_data.parent_path().c_str(), 1);
    // The folders are read from the environment once a process: each test names its own.
    setStartupLocations(StartupLocations::fromEnvironment());
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_dir.path());
  }
  void TearDown() override {
    // After a test that went well, what it built goes to the start caches.
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }

  // Runs the program through the steps; a step that never becomes ready fails the test.
  void run(std::vector<Step>& vecSteps) {
    // The program gets no command line arguments. It is driven wholly from its frame callback,
    // which handles at most one step per drawn frame. The callback holds references to this
    // method's locals, which is sound because program.run returns before they go out of scope.
    cxxopts::Options options = plotsmith_program::makeOptions();
    const cxxopts::ParseResult result =
        CommandLineUtil::parseArguments(plotsmith_program::kProgramName, options, {});
    PlotsmithStandalone program;
    size_t uStep = 0;
    uint64_t uStarted = 0;
    program.m_onFrameDrawn = [&](PlotsmithStandalone& app) {
      // The start frame stays 0 until the first step has acted, so the focus is requested on each
      // frame up to then and no longer afterwards.
      if (uStep == 0 && uStarted == 0) menu_driver::focus();
      // Frames can still be drawn between the quit event being queued and the program leaving its
      // loop. Without this return they would index past the last step.
      if (uStep >= vecSteps.size()) return;
      // The limit counts frames since the previous step acted, not since the program started, so a
      // long test is not punished for its number of steps. A step that acted at frame 1000 leaves
      // the next one until frame 1900, and frame 1901 fails it.
      if (app.getRenderedFrames() - uStarted > 900) {
        const ToolState& tool = app.getCore()->getToolState();
        ADD_FAILURE() << "never ready: " << vecSteps[uStep].sWhat << " (placing kind "
                      << int(tool.ePlacementKind) << ", idle " << tool.bIdle << ", "
                      << app.getCore()->m_pEntities->getEntities().size() << " entities:";
        for (const Entity& entity : app.getCore()->m_pEntities->getEntities())
          std::cout << " " << int(entity.type->getTypeId()) << " " << entity.type->getName(entity.id);
        std::cout << std::endl;
        // Marks the list as finished so that later frames return at once. The failure has already
        // been recorded above, so the step count check after the run does not hide it.
        uStep = vecSteps.size();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
      }
      if (!vecSteps[uStep].ready(app)) return;
      // An assertion that fails inside a step leaves just that lambda. The step still counts as
      // done and the next one goes on, so later steps may then fail or time out as a consequence.
      vecSteps[uStep].act(app);
      ++uStep;
      // Since one step runs per callback, a step whose condition is simply true still acts a frame
      // later than the one before it. Tests use such steps to let a change be drawn before they
      // read the picture or the widgets.
      uStarted = app.getRenderedFrames();
      // The quit event makes program.run return, after which the captured values can be checked.
      // It is sent in the same frame as the last act, so anything that needs another frame must
      // have a step of its own.
      if (uStep == vecSteps.size()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    };
    // Blocks here for the program's whole life. The exit code must be 0, and the count below must
    // show that the list was gone through.
    EXPECT_EQ(program.run(result), 0);
    EXPECT_EQ(uStep, vecSteps.size());
  }

  fs::path m_data;
  // Root of everything the test writes. The user folder, logs and extra content lie below it, and
  // TearDown still needs it to publish the caches.
  TempDir m_dir;
};

// The run photographs the list of assets first, then adds the harvestables, drags one item of each
// kind onto the ground and types a new position for the second. Pictures and names are collected
// on the way and judged once the program has closed.
TEST_F(PlotsmithLibrary, ListsTheAssetsWithPicturesAndPlacesADraggedAssetAndHarvestableUnderThePointer) {
  Frame listed, placed;
  MyGUI::IntPoint drop{0, 0};
  Vec3 vGround(0.0f);
  size_t uAssetsBefore = 0;
  std::vector<std::string> vecNames;
  std::vector<MyGUI::IntPoint> vecCells;
  const auto library = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
  };
  // Counts the open tile's entities of one kind. The drag steps compare this number before and
  // after, so entities of other kinds do not disturb the result.
  const auto countKind = [](PlotsmithStandalone& app, EntityTypeId eKind) {
    size_t uCount = 0;
    for (const Entity& entity : app.getCore()->m_pEntities->getEntities())
      uCount += entity.type != nullptr && entity.type->getTypeId() == eKind ? 1 : 0;
    return uCount;
  };
  // Drags a listed item out to the drop point, as a hand does: press, a few moves, release.
  const auto dragSteps = [&](const std::string& sName, EntityTypeId eKind) {
    // The name and kind are captured by value because the returned steps run long after this call
    // has ended. The drop point, the ground point and the count are captured by reference, so both
    // drags share them and see the values current when the step runs.
    return std::vector<Step>{
        {"the item " + sName + " listed",
         [&, sName](PlotsmithStandalone& app) {
           return indexOf(library(app)->getItems(), sName) < library(app)->getItems().size();
         },
         [&, sName, eKind](PlotsmithStandalone& app) {
           AssetLibraryWindow* pLibrary = library(app);
           const MyGUI::IntPoint cell =
               cellCentre(pLibrary->getItemBox(), indexOf(pLibrary->getItems(), sName), 96, 120);
           // Taken before the button goes down, so that exactly one more entity of this kind
           // proves the drag made it. With 3 before, the third step waits for 4.
           uAssetsBefore = countKind(app, eKind);
           plotsmith_driver::beginDrag(cell);
         }},
        {"the drag of " + sName + " started",
         [](PlotsmithStandalone& app) { return !app.getCore()->getToolState().bIdle; },
         [&](PlotsmithStandalone&) { menu_driver::moveTo(drop.left, drop.top); }},
        {"the " + sName + " made under the pointer",
         [&, eKind](PlotsmithStandalone& app) { return countKind(app, eKind) == uAssetsBefore + 1; },
         [&](PlotsmithStandalone&) { menu_driver::button(drop.left, drop.top, false); }},
        {"the " + sName + " let go",
         [](PlotsmithStandalone& app) { return app.getCore()->getToolState().bIdle; },
         [&, eKind](PlotsmithStandalone& app) {
           // The new entity is expected to be the active one after the release, which is how the
           // test gets hold of it without searching the tile.
           const Entity placedEntity = app.getCore()->m_pEntities->getActiveEntity();
           ASSERT_TRUE(placedEntity.exists());
           EXPECT_EQ(placedEntity.type->getTypeId(), eKind);
           const Vec3 vAt = placedEntity.type->getTransform(placedEntity.id).getPosition();
           // The entity may lie up to half a unit from the point the ray hit, leaving room for
           // rounding or snapping while still proving that it landed under the pointer.
           EXPECT_LT(glm::distance(vAt, vGround), 0.5f) << vAt.x << "," << vAt.y << "," << vAt.z;
           // Both are made in cells: they come at a quarter.
           EXPECT_EQ(placedEntity.type->getTransform(placedEntity.id).getScale(), Vec3(0.25f));
           // The keys are the view's again (the press on the cell gave them to the list).
           MyGUI::Widget* pFocus = MyGUI::InputManager::getInstance().getKeyFocusWidget();
           EXPECT_EQ(pFocus, nullptr)
               << "the key focus stays on '" << (pFocus ? pFocus->getName() : "") << "'";
           // Moves the shared drop point 90 pixels to the right for the next item, so that the
           // harvestable does not land on the rock. The ground step that follows then picks the
           // point under the new position.
           drop.left += 90;
         }}};
  };
  std::vector<Step> vecSteps = {
      {"the library lists the shipped assets",
       [&](PlotsmithStandalone& app) {
         return library(app) != nullptr && library(app)->getItems().size() >= 3;
       },
       [&](PlotsmithStandalone& app) {
         for (const AssetListItem& item : library(app)->getItems()) {
           vecNames.push_back(item.name);
           // The list of centres grows by one per item, so its size before the push is the current
           // item's index. The centres are taken while assets alone are listed, which is also the
           // state the first picture shows.
           vecCells.push_back(cellCentre(library(app)->getItemBox(), vecCells.size(), 96, 120));
         }
       }},
      {"the cells drawn", [](PlotsmithStandalone&) { return true; },
       [&](PlotsmithStandalone& app) {
         // This must come before the harvestables are switched on, because the stored centres
         // belong to the list as it was without them.
         listed = readFrame(app);
         // Assets and harvestables together (Control held on the second toggle).
         AssetLibraryWindow* pLibrary = library(app);
         // The window asks this function whether Control is held, so replacing it stands for the
         // key without sending one. It is emptied right after the toggle, so later toggles are not
         // answered by this override.
         pLibrary->m_isControlDown = [] { return true; };
         pLibrary->setKindVisible(AssetItemType_Harvestable, true);
         pLibrary->m_isControlDown = {};
         // The drop point: the middle of the view above the library, where the tile's ground is.
         drop = MyGUI::IntPoint(int(app.getCamera().m_fViewportWidth) / 2,
                                int(app.getCamera().m_fViewportHeight) / 3);
       }},
  };
  // Turns the drop pixel into a ray and stores where it meets the world. The step is added twice
  // and reads the drop point when it runs, so the second use measures the ground at the shifted
  // position.
  const auto groundStep =
      Step{"the ground under the drop point", [](PlotsmithStandalone&) { return true; },
           [&](PlotsmithStandalone& app) {
             Vec3 vFrom(0.0f), vTo(0.0f);
             Vec4 vNormal(0.0f);
             app.getCore()->getMouseRay(float(drop.left), float(drop.top), vFrom, vTo);
             // The hit point is what the placed entity is later compared with. Measuring it before
             // the drag keeps the new entity itself from being what the ray hits.
             ASSERT_TRUE(app.getCore()->getCollisionWorld().pickRay(vGround, vNormal, vFrom, vTo, {}));
           }};
  vecSteps.push_back(groundStep);
  for (Step& step : dragSteps("asset_rock_01", EntityTypeId_Asset))
    vecSteps.push_back(std::move(step));
  // The ground is measured again, since the first drag has moved the drop point and its old hit
  // point would be about 90 pixels off.
  vecSteps.push_back(groundStep);
  for (Step& step : dragSteps("boulder_small", EntityTypeId_Harvestable))
    vecSteps.push_back(std::move(step));
  // A position typed for the placed harvestable moves it and leaves its size as placed.
  Entity boulder;
  // Looks the box up afresh at each use instead of keeping a pointer, because selecting another
  // entity may change the rows of the properties window.
  const auto positionBox = [](PlotsmithStandalone& app) {
    return plotsmith_driver::rowBox(app.getCore()->m_pInterface->m_pPropertiesWindow->getLayout(), "Position",
                                    "edit1");
  };
  vecSteps.push_back({"the boulder's Position row",
                      [&](PlotsmithStandalone& app) {
                        // The entity is fetched on each poll until its row is visible, and the
                        // last one fetched is the boulder the later steps check.
                        boulder = app.getCore()->m_pEntities->getActiveEntity();
                        return boulder.exists() && positionBox(app) != nullptr &&
                               positionBox(app)->getInheritedVisible();
                      },
                      [&](PlotsmithStandalone& app) { plotsmith_driver::clickInto(positionBox(app)); }});
  // Typing waits for the key focus, since a click takes effect through events handled in a later
  // frame and keys sent too early would go elsewhere.
  vecSteps.push_back(
      {"the Position box focused",
       [&](PlotsmithStandalone& app) { return plotsmith_driver::hasKeyFocus(positionBox(app)); },
       [](PlotsmithStandalone&) { plotsmith_driver::typeInFocus("12"); }});
  vecSteps.push_back({"the boulder moved to x 12",
                      [&](PlotsmithStandalone&) {
                        // Comparing with a tolerance of 0.0001 allows for the conversion between
                        // text and float. Just x is checked, as the typed box belongs to that
                        // axis.
                        return boulder.exists() &&
                               std::abs(boulder.type->getTransform(boulder.id).getPosition().x - 12.0f) <
                                   1e-4f;
                      },
                      [&](PlotsmithStandalone&) {
                        EXPECT_EQ(boulder.type->getTransform(boulder.id).getScale(), Vec3(0.25f))
                            << "the typed position resized the boulder";
                      }});
  vecSteps.push_back({"both placed drawn", [](PlotsmithStandalone&) { return true; },
                      [&](PlotsmithStandalone& app) { placed = readFrame(app); }});
  run(vecSteps);
  keepShot(listed, "h186-asset-library");
  keepShot(placed, "h186-asset-library-placed");

  // Every shipped asset is listed, in name order, each with its own picture (many colours in the
  // picture's square, not the flat type icon).
  EXPECT_EQ(vecNames, (std::vector<std::string>{"asset_bush_01", "asset_rock_01", "asset_tree_01"}));
  // An empty frame has no pixels to count, so the test stops here with a clear reason before it
  // measures any picture.
  ASSERT_FALSE(listed.vecPixels.empty());
  ASSERT_EQ(vecCells.size(), 3u);
  // The measured square is 80 pixels wide and high and centred 12 pixels above the cell's middle,
  // leaving out the lower part of the cell. For a centre of (248, 460) it covers x from 208 to 287
  // and y from 408 to 487. More than 12 distinct reduced colours are needed to count as a picture.
  for (const MyGUI::IntPoint& cell : vecCells)
    EXPECT_GT(listed.colours(cell.left - 40, cell.top - 52, 80, 80), 12u) << cell.left << "," << cell.top;
}

// The voxel meshes of the built-in list have their own toggle; one dragged out of the library is
// made under the pointer with its list entry's voxel settings and scale.
TEST_F(PlotsmithLibrary, OffersTheVoxelMeshesAndPlacesADraggedOneUnderThePointer) {
  const Uuid kMound = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000201");
  std::vector<std::string> vecNames;
  std::vector<uint8_t> vecTypes;
  std::string sToolTip;
  MyGUI::IntPoint drop{0, 0};
  Vec3 vGround(0.0f);
  size_t uBefore = 0;
  const auto library = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
  };
  // Collects the tile's voxel mesh entities. Its size tells when the drag has made one, and its
  // single element is then the entity whose settings are checked.
  const auto voxelMeshes = [](PlotsmithStandalone& app) {
    std::vector<Entity> vecMeshes;
    for (const Entity& entity : app.getCore()->m_pEntities->getEntities())
      if (entity.type != nullptr && entity.type->getTypeId() == EntityTypeId_VoxelMesh)
        vecMeshes.push_back(entity);
    return vecMeshes;
  };
  std::vector<Step> vecSteps = {
      {"the library", [&](PlotsmithStandalone& app) { return library(app) != nullptr; },
       [&](PlotsmithStandalone& app) {
         // The voxel mesh toggle alone (no Control held).
         library(app)->setKindVisible(AssetItemType_VoxelMesh, true);
         drop = MyGUI::IntPoint(int(app.getCamera().m_fViewportWidth) / 2,
                                int(app.getCamera().m_fViewportHeight) / 3);
       }},
      {"the voxel meshes listed", [&](PlotsmithStandalone& app) { return !library(app)->getItems().empty(); },
       [&](PlotsmithStandalone& app) {
         for (const AssetListItem& item : library(app)->getItems()) {
           vecNames.push_back(item.name);
           vecTypes.push_back(item.type);
         }
         sToolTip =
             library(app)->toolTipText(library(app)->getItems()[indexOf(library(app)->getItems(), "mound")]);
         // The ground is measured before the mound exists, so the ray cannot hit the mound and
         // give a point on top of it.
         Vec3 vFrom(0.0f), vTo(0.0f);
         Vec4 vNormal(0.0f);
         app.getCore()->getMouseRay(float(drop.left), float(drop.top), vFrom, vTo);
         ASSERT_TRUE(app.getCore()->getCollisionWorld().pickRay(vGround, vNormal, vFrom, vTo, {}));
       }},
      {"the mound's cell drawn", [](PlotsmithStandalone&) { return true; },
       [&](PlotsmithStandalone& app) {
         AssetLibraryWindow* pLibrary = library(app);
         const MyGUI::IntPoint cell =
             cellCentre(pLibrary->getItemBox(), indexOf(pLibrary->getItems(), "mound"), 96, 120);
         uBefore = voxelMeshes(app).size();
         // The press is in its own step, a frame after the list was filled, because the cell's
         // coordinates come from its widget.
         plotsmith_driver::beginDrag(cell);
       }},
      {"the drag of the mound started",
       [](PlotsmithStandalone& app) { return !app.getCore()->getToolState().bIdle; },
       [&](PlotsmithStandalone&) { menu_driver::moveTo(drop.left, drop.top); }},
      {"the mound made under the pointer",
       [&](PlotsmithStandalone& app) { return voxelMeshes(app).size() == uBefore + 1; },
       [&](PlotsmithStandalone&) { menu_driver::button(drop.left, drop.top, false); }},
      {"the mound let go", [](PlotsmithStandalone& app) { return app.getCore()->getToolState().bIdle; },
       [&](PlotsmithStandalone& app) {
         const std::vector<Entity> vecMeshes = voxelMeshes(app);
         // Together with the earlier wait for one more than before, this also means that the tile
         // held no voxel mesh at the start, so the entity looked at is surely the dragged one.
         ASSERT_EQ(vecMeshes.size(), 1u);
         auto* pKind = app.getCore()->m_pEntities->getEntityType<VoxelMeshEntityType>();
         // The settings are kept by the kind and looked up by the entity's id. The pointer is
         // asserted before use because the lookup can give null.
         const VoxelMeshEntityType::VoxelMeshInstance* pMesh = pKind->findVoxelMesh(vecMeshes[0].id);
         ASSERT_NE(pMesh, nullptr);
         EXPECT_EQ(pMesh->uuid, kMound);
         // The list's settings of the mound: priority 0, material 0, "Gauss 3", additive, a quarter.
         EXPECT_EQ(pMesh->iPriority, 0);
         EXPECT_EQ(pMesh->iMaterial, 0);
         EXPECT_EQ(pMesh->iBlurMode, 4);
         EXPECT_FALSE(pMesh->bSubtractive);
         EXPECT_NEAR(pMesh->transform.getScale().x, 0.25f, 1e-5f);
         const Vec3 vAt = pMesh->transform.getPosition();
         EXPECT_LT(glm::distance(vAt, vGround), 0.5f) << vAt.x << "," << vAt.y << "," << vAt.z;
       }},
  };
  run(vecSteps);
  // Only the voxel meshes, by name without their "vm_".
  EXPECT_EQ(vecNames, (std::vector<std::string>{"mound", "ramp", "tunnel"}));
  EXPECT_EQ(vecTypes, (std::vector<uint8_t>(3, AssetItemType_VoxelMesh)));
  EXPECT_NE(sToolTip.find("#BBBBBB Type: #EEEE33 VoxelMesh"), std::string::npos) << sToolTip;
  EXPECT_NE(sToolTip.find(kMound.toString()), std::string::npos) << sToolTip;
}

// A user tile content as the game keeps it: its folder, description, tile and picture.
void writeTileContent(const fs::path& folder, const std::string& sName, const std::string& sLocalId,
                      const fs::path& tile) {
  // The folder must be new, since copy_file throws when its target exists. Name and id go into the
  // JSON text as they are, so they must not contain quotes or backslashes. The contents are
  // written before the program starts, so it finds them on loading.
  fs::create_directories(folder);
  std::ofstream(folder / "description.json") << R"({"type": "Tile", "version": 1, "name": ")" << sName
                                             << R"(", "localId": ")" << sLocalId << R"("})";
  fs::copy_file(tile, folder / "tile.tile");
  // Four steps up from the tile lead to the data folder. For
  // Data/Terrain/Tiles/ClassicCreativeTiles/sand_01.tile they give ClassicCreativeTiles, Tiles,
  // Terrain and then Data, where Gui/Editor lies. A tile from another depth would look for the
  // picture in the wrong place.
  fs::copy_file(tile.parent_path().parent_path().parent_path().parent_path() / "Gui/Editor/ed_error_tile.png",
                folder / "tile.png");
}

// Finds a tile content by the name in its description and gives the first match, or null when none
// has it. The tests give their contents distinct names, so the result is unambiguous.
std::shared_ptr<UgcBase> tileContent(const std::string& sName) {
  for (const std::shared_ptr<UgcBase>& pContent :
       g_rigworkUgcManager->getContentsOfKind(UgcContentType::Tile))
    if (pContent->getDescriptionString("name") == sName) return pContent;
  return nullptr;
}

// The names in the descriptions of the workshop folder's items.
std::vector<std::string> publishedNames() {
  // Looks for the two test tile names in the text of each item's description. Other items, such as
  // a published asset pack, add nothing to the result, so a comparison with one tile name still
  // holds when the pack lies in the same folder.
  std::vector<std::string> vecNames;
  if (g_rigworkSteamWorkshopManager == nullptr) return vecNames;
  std::error_code error;
  // With an error code the iterator does not throw when the folder is missing but comes out empty.
  // That matters because a step polls this while the first item may not have been written yet.
  for (const auto& entry : fs::directory_iterator(g_rigworkSteamWorkshopManager->getFolder(), error)) {
    std::ifstream in(entry.path() / "description.json");
    // A description that cannot be opened reads as an empty text and matches neither name.
    const std::string sText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (sText.find("Rolling hills") != std::string::npos) vecNames.push_back("Rolling hills");
    if (sText.find("Bad: name?") != std::string::npos) vecNames.push_back("Bad: name?");
  }
  return vecNames;
}

bool popUpShown() { return g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->getShown() != nullptr; }

// Clicks the shown message pop-up's button.
void closePopUp() {
  // When there is no pop-up or it has no such button, nothing is clicked. The step that follows
  // waits for the pop-up to disappear, so a missed click shows up there as a step that is never
  // ready.
  MyGUI::Widget* pRoot = g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getCurrentRoot() : nullptr;
  MyGUI::Widget* pButton = pRoot != nullptr ? pRoot->findWidget("Button") : nullptr;
  if (pButton == nullptr) return;
  const MyGUI::IntPoint point = menu_driver::middle(pButton);
  menu_driver::click(point.left, point.top);
}

// Resting the pointer on a part's cell shows its tool tip: the part's kind, title and shape set,
// then its description and its search words from the item texts, then its uuid.
TEST_F(PlotsmithLibrary, APartsToolTipDescribesItAndListsItsKeywords) {
  const Uuid kBall = Uuid::fromString("43ae0d84-7a12-5da0-859c-9ea9059533c7");
  std::string sShown;
  MyGUI::IntPoint cell{-1, -1};
  const auto library = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
  };
  // A hidden or missing tip gives an empty text, so one call tells both whether the tip is shown
  // and what it says.
  const auto tipText = []() -> std::string {
    EditorToolTip* pTip = EditorToolTip::get();
    return pTip != nullptr && pTip->mTextBox != nullptr && pTip->mTextBox->getInheritedVisible()
               ? pTip->mTextBox->getCaption().asUTF8()
               : std::string();
  };
  std::vector<Step> vecSteps = {
      {"the library", [&](PlotsmithStandalone& app) { return library(app) != nullptr; },
       [&](PlotsmithStandalone& app) { library(app)->setKindVisible(AssetItemType_Shape, true); }},
      {"the ball's cell drawn",
       [&](PlotsmithStandalone& app) {
         AssetLibraryWindow* pLibrary = library(app);
         const size_t uIndex = indexOf(pLibrary->getItems(), "Ball");
         if (uIndex >= pLibrary->getItems().size()) return false;
         // The condition stores the centre as a by-product. It stays (-1, -1) until the item box
         // has a widget for the ball, so testing the left edge is enough to know the pointer can
         // be sent there.
         cell = cellCentre(pLibrary->getItemBox(), uIndex, 96, 120);
         return cell.left >= 0;
       },
       [&](PlotsmithStandalone&) { menu_driver::moveTo(cell.left, cell.top); }},
      // Once the pointer rests on the cell, the toolkit's tool tip event asks the item box for the
      // tip of the cell under it.
      {"the pointer on the cell",
       [&](PlotsmithStandalone& app) {
         MyGUI::ItemBox* pBox = library(app)->getItemBox();
         // The widget under the pointer is usually a picture or text inside the cell, not the item
         // box itself, so the search climbs through the parents until it meets the box or runs
         // out.
         for (MyGUI::Widget* p = MyGUI::InputManager::getInstance().getMouseFocusWidget(); p != nullptr;
              p = p->getParent())
           if (p == pBox) return true;
         return false;
       },
       [&](PlotsmithStandalone& app) {
         MyGUI::ItemBox* pBox = library(app)->getItemBox();
         const size_t uIndex = indexOf(library(app)->getItems(), "Ball");
         // Raises the tool tip event directly with the ball's index and the pointer's position, so
         // the test does not depend on how long the toolkit waits before it treats the pointer as
         // resting.
         pBox->eventToolTip(pBox, MyGUI::ToolTipInfo(MyGUI::ToolTipInfo::Show, uIndex, cell));
       }},
      {"the tool tip shown", [&](PlotsmithStandalone&) { return !tipText().empty(); },
       [&](PlotsmithStandalone&) { sShown = tipText(); }},
  };
  run(vecSteps);
  // The text is matched in two parts because the shape set's value lies between them and is not
  // fixed here. This part covers the kind and title lines and the start of the shape set line.
  EXPECT_NE(
      sShown.find("#BBBBBB Type: #EEEE33 Shape \n#BBBBBB Title: #33EE33Ball\n#BBBBBB ShapeSet: #EEEEEE"),
      std::string::npos)
      << sShown;
  const std::string sTail = "\n#BBBBBB Description: #EEEEEEA round part that rolls.\n"
                            "#BBBBBB Keywords: #EEEEEEball, round, \n#BBBBBB Uuid: #9999EE" +
                            kBall.toString();
  // The end of the text must equal the expected tail exactly. The size is tested first because the
  // sizes are unsigned. A text of 10 characters and a tail of 12 would otherwise give a huge start
  // position, and compare would throw.
  EXPECT_TRUE(sShown.size() >= sTail.size() &&
              sShown.compare(sShown.size() - sTail.size(), sTail.size(), sTail) == 0)
      << sShown;
}

// One run goes through the three windows in turn, creating a tile, opening a shipped one and
// sharing one, with a refusal in the second and third. Each window is opened by the act of the
// step before, so the order of the list is essential.
TEST_F(PlotsmithLibrary, NewOpenAndShareWindowsMakeOpenAndPublishTilesAndRefuseWhatCannotBe) {
  const fs::path shipped = m_data / "Data/Terrain/Tiles/ClassicCreativeTiles/sand_01.tile";
  const fs::path tiles = m_dir / "user/User/DefaultUser/Tiles";
  // Both contents use the same shipped tile but have local ids that differ in their last digit, so
  // they are separate contents. Their names alone decide which one the upload accepts.
  writeTileContent(tiles / "hills", "Rolling hills", "6f0c2a4e-1b7d-4c3a-9e55-0a1b2c3d4e5f", shipped);
  writeTileContent(tiles / "bad", "Bad: name?", "6f0c2a4e-1b7d-4c3a-9e55-0a1b2c3d4e50", shipped);
  fs::create_directories(m_dir / "user/Temp");
  // This text stands where a tile should be, so opening it fails. A later step opens it as
  // $TEMP_DATA/broken.tile.
  std::ofstream(m_dir / "user/Temp/broken.tile", std::ios::binary) << "TILE broken";

  const auto windows = [](PlotsmithStandalone& app) { return app.getCore()->m_pInterface.get(); };
  const auto clickWidget = [](MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    menu_driver::click(coord.left + coord.width / 2, coord.top + coord.height / 2);
  };
  Frame newShot, openShot, shareShot;
  std::string sSandPath;
  size_t uShownTiles = 0;
  std::vector<std::string> vecPublished;
  std::vector<Step> vecSteps = {
      {"the windows made",
       [&](PlotsmithStandalone& app) { return windows(app)->m_pTileCreateWindow.get() != nullptr; },
       [&](PlotsmithStandalone& app) { app.getCore()->m_pInterface->openNewTileWindow(); }},
      {"the new-tile window shown",
       [&](PlotsmithStandalone& app) {
         return windows(app)->m_pTileCreateWindow.get()->getWindow()->getVisible();
       },
       [&](PlotsmithStandalone& app) {
         newShot = readFrame(app);
         const std::vector<EditorButton*>& vecButtons = windows(app)->m_pTileCreateWindow.get()->getButtons();
         // The count is asserted before the buttons are indexed. The tops of the first two must be
         // 50 pixels apart, and the third is the one that makes a 4 by 4 tile.
         ASSERT_EQ(vecButtons.size(), 5u);
         EXPECT_EQ(vecButtons[1]->getTop() - vecButtons[0]->getTop(), 50);
         clickWidget(vecButtons[2]);
       }},
      {"a large tile made", [](PlotsmithStandalone& app) { return app.getCore()->getTile().m_iSizeX == 4; },
       [&](PlotsmithStandalone& app) {
         EXPECT_EQ(app.getCore()->getTile().m_iSizeY, 4);
         EXPECT_FALSE(windows(app)->m_pTileCreateWindow.get()->getWindow()->getVisible());
         app.getCore()->m_pInterface->openOpenTileWindow();
       }},
      {"the tile browser shown with its cards",
       [&](PlotsmithStandalone& app) {
         OpenTileWindow* pOpen = windows(app)->m_pOpenTileWindow.get();
         // The items can be listed before their cells exist, so the step also waits for the first
         // widget. Otherwise the picture could show an empty grid.
         return pOpen->getWindow()->getVisible() && !pOpen->getVisibleItems().empty() &&
                pOpen->getItemBox()->getWidgetByIndex(0) != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         OpenTileWindow* pOpen = windows(app)->m_pOpenTileWindow.get();
         openShot = readFrame(app);
         const std::vector<TileFileItem>& vecItems = pOpen->getVisibleItems();
         uShownTiles = vecItems.size();
         // The list's size stands for not found, and the assertion after the loop turns that into
         // a failure before the index is used.
         size_t uSand = vecItems.size();
         for (size_t u = 0; u < vecItems.size(); ++u)
           if (vecItems[u].name == "sand_01") uSand = u;
         ASSERT_LT(uSand, vecItems.size());
         // The path and the number of tiles are copied before the search is set, because the
         // search replaces what the visible list holds.
         sSandPath = vecItems[uSand].path;
         // Only the shown card can be clicked: the search narrows the grid to it.
         pOpen->setSearchText("sand_01");
         ASSERT_EQ(pOpen->getVisibleItems().size(), 1u);
       }},
      {"the searched card drawn",
       [&](PlotsmithStandalone& app) {
         // Laid out where the list shows it, seen on two frames in a row, before it is clicked.
         MyGUI::ItemBox* pBox = windows(app)->m_pOpenTileWindow.get()->getItemBox();
         const MyGUI::Widget* pCard = pBox->getWidgetByIndex(0);
         if (pCard == nullptr || !pCard->getInheritedVisible() || pCard->getWidth() <= 0) return false;
         const MyGUI::IntCoord card = pCard->getAbsoluteCoord(), box = pBox->getAbsoluteCoord();
         const bool bInside = card.left >= box.left && card.top >= box.top && card.right() <= box.right() &&
                              card.bottom() <= box.bottom();
         // The static keeps the card's place from one poll to the next. A card first seen at (300,
         // 200) differs from the stored value and gives false, and the next frame with the same
         // place gives true. Clicking while the grid is still being laid out could hit the old
         // position.
         static MyGUI::IntCoord s_last;
         const bool bSteady = bInside && card == s_last;
         s_last = card;
         return bSteady;
       },
       [&](PlotsmithStandalone& app) {
         clickWidget(windows(app)->m_pOpenTileWindow.get()->getItemBox()->getWidgetByIndex(0));
       }},
      {"the clicked tile open",
       [&](PlotsmithStandalone& app) { return app.getCore()->getTile().getPath() == sSandPath; },
       [&](PlotsmithStandalone& app) {
         EXPECT_FALSE(windows(app)->m_pOpenTileWindow.get()->getWindow()->getVisible());
         // A tile that does not read leaves the open one, and the message names the file.
         EXPECT_FALSE(app.getCore()->openTile("$TEMP_DATA/broken.tile", false));
         EXPECT_EQ(app.getCore()->getTile().getPath(), sSandPath);
         EXPECT_NE(lastEditorMessage().find("$TEMP_DATA/broken.tile"), std::string::npos)
             << lastEditorMessage();
       }},
      // The message is a pop-up the user closes.
      {"the refusal's pop-up", [](PlotsmithStandalone&) { return popUpShown(); },
       [](PlotsmithStandalone&) { closePopUp(); }},
      {"the pop-up closed", [](PlotsmithStandalone&) { return !popUpShown(); },
       [&](PlotsmithStandalone& app) { windows(app)->openShareWindow(); }},
      {"the share window lists both tiles",
       [&](PlotsmithStandalone& app) {
         return windows(app)->m_pTileShareWindow.get()->getRows().size() == 2;
       },
       [&](PlotsmithStandalone& app) {
         TileShareWindow* pShare = windows(app)->m_pTileShareWindow.get();
         // No row has been chosen yet, so there is nothing to upload and the button must be
         // hidden. Its becoming visible later serves as the sign that a choice took effect.
         EXPECT_FALSE(pShare->getUploadButton()->getVisible());
         clickWidget(pShare->getRows()[0]);
       }},
      {"a row chosen",
       [&](PlotsmithStandalone& app) {
         return windows(app)->m_pTileShareWindow.get()->getSelected() != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         shareShot = readFrame(app);
         // The tile whose name cannot be a file name is offered, but refused at the upload.
         windows(app)->m_pTileShareWindow.get()->selectContent(tileContent("Bad: name?"));
       }},
      {"the upload button shown",
       [&](PlotsmithStandalone& app) {
         return windows(app)->m_pTileShareWindow.get()->getUploadButton()->getVisible();
       },
       [&](PlotsmithStandalone& app) {
         clickWidget(windows(app)->m_pTileShareWindow.get()->getUploadButton());
       }},
      {"the bad name refused",
       [&](PlotsmithStandalone& app) {
         // The window closing is the sign that the click on the upload button was handled, which
         // makes it the right moment to read the message.
         return !windows(app)->m_pTileShareWindow.get()->getWindow()->getVisible();
       },
       [&](PlotsmithStandalone& app) {
         EXPECT_NE(lastEditorMessage().find("cannot be a file name"), std::string::npos)
             << lastEditorMessage();
         // A handle of 0 shows that the refused tile did not leave an upload running.
         EXPECT_EQ(windows(app)->m_pTileShareWindow.get()->getUpdateHandle(), 0u);
       }},
      {"the name's pop-up", [](PlotsmithStandalone&) { return popUpShown(); },
       [](PlotsmithStandalone&) { closePopUp(); }},
      {"the name's pop-up closed", [](PlotsmithStandalone&) { return !popUpShown(); },
       [&](PlotsmithStandalone& app) {
         // The refusal closed the window, so it has to be opened again before a content can be
         // selected in it.
         TileShareWindow* pShare = windows(app)->m_pTileShareWindow.get();
         pShare->open();
         pShare->selectContent(tileContent("Rolling hills"));
       }},
      {"the good tile chosen",
       [&](PlotsmithStandalone& app) {
         return windows(app)->m_pTileShareWindow.get()->getUploadButton()->getVisible();
       },
       [&](PlotsmithStandalone& app) {
         clickWidget(windows(app)->m_pTileShareWindow.get()->getUploadButton());
       }},
      // The item's description is there from the copy's start; its preview is copied last.
      {"the tile published in the workshop folder",
       [&](PlotsmithStandalone& app) {
         // Both conditions are needed. The handle is already 0 before the upload begins, and the
         // description appears while the copy is still going on, so neither alone means that the
         // item is complete.
         return !publishedNames().empty() && windows(app)->m_pTileShareWindow.get()->getUpdateHandle() == 0;
       },
       [&](PlotsmithStandalone&) {
         vecPublished = publishedNames();
         // The workshop item carries the tile's picture.
         bool bPreview = false;
         for (const auto& entry : fs::directory_iterator(g_rigworkSteamWorkshopManager->getFolder()))
           bPreview = bPreview || fs::exists(entry.path() / "preview.png");
         EXPECT_TRUE(bPreview);
       }},
  };
  run(vecSteps);
  keepShot(newShot, "h186-new-tile");
  keepShot(openShot, "h186-open-tile");
  keepShot(shareShot, "h186-share-tile");
  EXPECT_GE(uShownTiles, 16u);
  // Comparing the whole list shows two things at once, that the good tile arrived and that the
  // badly named one did not.
  EXPECT_EQ(vecPublished, std::vector<std::string>{"Rolling hills"});
}

// A tile saved with an asset of a content that is not published names that content, so that the
// share window refuses it with the warning naming it; once the content is published the upload goes,
// and its progress pop-up shows every stage of the workshop's copy, in order, until it closes.
TEST_F(PlotsmithLibrary, TheShareWindowWarnsOfAnUnpublishedContentThenShowsEveryUploadStage) {
  const fs::path shipped = m_data / "Data/Terrain/Tiles/ClassicCreativeTiles/sand_01.tile";
  const fs::path user = m_dir / "user/User/DefaultUser";
  writeTileContent(user / "Tiles" / "hills", "Rolling hills", "6f0c2a4e-1b7d-4c3a-9e55-0a1b2c3d4e5f",
                   shipped);
  // The pack's id is written into its description below and used later to find the content again.
  // The rock has an id of its own, which is what the placed entity refers to.
  const Uuid packId = Uuid::fromString("7a9e3c21-4b5d-4e6f-8a7b-9c0d1e2f3a4b");
  const Uuid packRock = Uuid::fromString("7a9e3c21-4b5d-4e6f-8a7b-00000000a001");
  const fs::path pack = user / "Mods" / "rockpack";
  fs::create_directories(pack / "Database");
  std::ofstream(pack / "description.json")
      << R"({"type": "Terrain Assets", "version": 1, "name": "Rock Pack", )"
      << R"("localId": ")" << packId.toString() << R"("})";
  // The files form a chain. The description makes the folder a content, this list names its asset
  // set, and the set defines the rock. Any broken link would leave the first step waiting for an
  // asset that does not appear.
  std::ofstream(pack / "Database/assetsets.json")
      << R"({"assetSetList": [{"assetSet": "$CONTENT_DATA/Database/rocks.json", "category": "Rocks"}]})";
  std::ofstream(pack / "Database/rocks.json")
      << R"({"assetListRenderable": [{"uuid": ")" << packRock.toString()
      << R"(", "name": "pack_rock", "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend"}]})";

  const auto share = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pTileShareWindow.get();
  };
  const auto clickWidget = [](MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    menu_driver::click(coord.left + coord.width / 2, coord.top + coord.height / 2);
  };
  // Captures the window getter by value so that it can be copied into a step as its action as well
  // as be called directly. It is used once before the pack is published and once after.
  const auto chooseHills = [share](PlotsmithStandalone& app) {
    app.getCore()->m_pInterface->openShareWindow();
    share(app)->selectContent(tileContent("Rolling hills"));
  };
  std::string sTitle, sWarning;
  std::vector<UgcIdPair> vecSaved, vecShared;
  std::vector<std::string> vecPublished;
  uint64_t uPackItem = 0;
  std::vector<std::string> vecStages;
  bool bBarSeen = false;
  Frame progressShot;
  std::vector<Step> vecSteps = {
      {"the pack's asset in the library",
       [&](PlotsmithStandalone& app) {
         // The asset is asked for last, after the core, the window and the tile content are known
         // to exist, as short-circuiting keeps the later calls from running too early.
         return app.getCore() != nullptr && share(app) != nullptr &&
                tileContent("Rolling hills") != nullptr &&
                app.getCore()->m_pEntities->getEntityType<AssetEntityType>()->getAsset(packRock) != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         const auto* pTile = dynamic_cast<const UgcTile*>(tileContent("Rolling hills").get());
         ASSERT_NE(pTile, nullptr);
         // The content's stored path is changed to its keyed form before opening, with the tile
         // found through a cast because the path belongs to the tile kind alone.
         ASSERT_TRUE(app.getCore()->openTile(DirectoryManager::replacePathWithKey(pTile->getTilePath(), true),
                                             false));
         EntityCreateArgs args = EntityCreateArgs::makeAsset(
             packRock, Transform(Vec3(20.0f, 20.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {}, {});
         ASSERT_FALSE(app.getCore()->m_pEntities->createEntity(args).isNull());
         app.getCore()->save();
         // The dependencies are read directly after the save, which is what writes them. The share
         // window is opened after that, so its check sees the pack as a dependency that is not
         // published.
         vecSaved = tileContent("Rolling hills")->getDependencies();
         chooseHills(app);
       }},
      {"the tile chosen",
       [&](PlotsmithStandalone& app) { return share(app)->getUploadButton()->getVisible(); },
       [&](PlotsmithStandalone& app) { clickWidget(share(app)->getUploadButton()); }},
      {"the warning", [](PlotsmithStandalone&) { return popUpShown(); },
       [&](PlotsmithStandalone&) {
         // Title and message are copied as strings before the button is clicked, because the shown
         // request may not outlive the pop-up.
         sTitle = g_rigworkPopUpManager->getShown()->sTitle;
         sWarning = g_rigworkPopUpManager->getShown()->sMessage;
         closePopUp();
       }},
      {"the warning closed", [](PlotsmithStandalone&) { return !popUpShown(); },
       [&](PlotsmithStandalone&) {
         const std::shared_ptr<UgcBase> pPack = g_rigworkUgcManager->getContentByLocalId(packId);
         ASSERT_NE(pPack, nullptr);
         // Publishes the pack through the manager instead of the window. The returned id is kept,
         // since the tile's dependency must later carry the same one, and 0 would mean that no
         // item was made.
         uPackItem = g_rigworkSteamWorkshopManager->publishItem(*pPack, "Rocks");
         ASSERT_NE(uPackItem, 0u);
       }},
      {"the pack published",
       [&](PlotsmithStandalone&) {
         // The upload of the tile is held back until the pack is reported complete, because the
         // warning would otherwise come up again.
         return g_rigworkSteamWorkshopManager->getPublishState(uPackItem).uCode ==
                SteamWorkshopManager::Complete;
       },
       chooseHills},
      {"the tile chosen again",
       [&](PlotsmithStandalone& app) { return share(app)->getUploadButton()->getVisible(); },
       [&](PlotsmithStandalone& app) { clickWidget(share(app)->getUploadButton()); }},
      {"the upload over",
       [&](PlotsmithStandalone& app) {
         // This condition watches the upload while waiting for its end. It runs on each drawn
         // frame, so it can note the stages as they pass, which an action running once could not
         // do.
         const PopUpManager::PopUpRequest* pShown = g_rigworkPopUpManager->getShown();
         if (pShown != nullptr && pShown->iKind == PopUpManager::Kind_LoadingBar) {
           bBarSeen = true;
           MyGUI::Widget* pMessage = g_rigworkPopUpManager->getCurrentRoot()->findWidget("Message");
           const std::string sStage =
               pMessage != nullptr ? pMessage->castType<MyGUI::TextBox>()->getCaption() : "";
           // A stage is noted when its text differs from the last one. A stage lasting ten frames
           // appears once, while a stage that came back later would appear a second time and break
           // the comparison with the expected order.
           if (vecStages.empty() || vecStages.back() != sStage) vecStages.push_back(sStage);
           if (sStage == "Uploading content") progressShot = readFrame(app);
         }
         // Having seen the bar is part of the condition because right after the click there may be
         // no pop-up and no handle yet. Without it the step could end before the upload had begun.
         return bBarSeen && pShown == nullptr && share(app)->getUpdateHandle() == 0;
       },
       [&](PlotsmithStandalone&) {
         vecPublished = publishedNames();
         vecShared = tileContent("Rolling hills")->getDependencies();
       }},
  };
  run(vecSteps);
  keepShot(progressShot, "h249-share-progress");
  // The saved tile must depend on one content, the pack. Asserting the size first makes the access
  // to the first element valid.
  ASSERT_EQ(vecSaved.size(), 1u) << "the save names the pack";
  EXPECT_EQ(vecSaved[0].m_localId, packId);
  EXPECT_EQ(sTitle, "#{ERRMSG_TITLE_WARNING}");
  EXPECT_EQ(sWarning,
            "This tile uses assets from Rock Pack which has not been uploaded.\nPlease upload Rock Pack "
            "before sharing this tile with the community");
  EXPECT_EQ(vecStages, (std::vector<std::string>{"Preparing config", "Preparing content", "Uploading content",
                                                 "Uploading preview image", "Committing changes"}));
  EXPECT_EQ(vecPublished, std::vector<std::string>{"Rolling hills"});
  // The tile's item names the pack's item as its dependency.
  ASSERT_EQ(vecShared.size(), 1u);
  // After the upload the dependency also carries the id of the pack's workshop item, the same
  // number publishItem returned.
  EXPECT_EQ(vecShared[0].m_uFileId, uPackItem);
}

// Inside a custom game the library lists the game's prefabs: one written from the editor is offered
// at once, without the library being opened again.
TEST_F(PlotsmithLibrary, APrefabWrittenInsideACustomGameIsListedAtOnce) {
  const std::string sKey = "$CONTENT_5c2e8b14-7d3a-4f96-b0e1-3a4d5c6e7f80";
  fs::create_directories(m_dir / "game" / "Prefabs");
  // The game exists in memory alone. Just its key and prefab folder are set, and the folder is the
  // temporary one made above.
  auto pGame = std::make_shared<UgcCustomGameMod>();
  pGame->m_sDirectoryKey = sKey;
  pGame->m_sPrefabsFolder = sKey + "/Prefabs";
  // Filters the library's current items down to prefab names. Calling it before and after the
  // save, with no reload between, is what shows that the list updated itself.
  const auto prefabs = [](PlotsmithStandalone& app) {
    std::vector<std::string> vecNames;
    for (const AssetListItem& item : app.getCore()->m_pInterface->m_pAssetLibraryWindow->getItems())
      if (item.type == AssetItemType_Prefab) vecNames.push_back(item.name);
    return vecNames;
  };
  std::vector<std::string> vecBefore, vecAfter;
  std::vector<Step> vecSteps = {
      {"the library is made",
       [](PlotsmithStandalone& app) {
         return app.getCore() != nullptr && app.getCore()->m_pInterface->m_pAssetLibraryWindow;
       },
       [&](PlotsmithStandalone& app) {
         // The key must be known before the prefab folder is loaded, because that folder's path
         // begins with it.
         ASSERT_TRUE(DirectoryManager::addKey(sKey, (m_dir / "game").string()));
         g_runningContent = [pGame] { return std::shared_ptr<UgcBase>(pGame); };
         DataLibrary::pInstance->loadAsync({pGame->m_sPrefabsFolder});
         // The load is finished before the library is reloaded, since this whole sequence runs
         // within one act and no later frame is waited for.
         DataLibrary::pInstance->finishLoad();
         AssetLibraryWindow& library = *app.getCore()->m_pInterface->m_pAssetLibraryWindow;
         library.reload();
         library.setKindVisible(AssetItemType_Prefab, true);
         // An empty list here shows that the prefab seen afterwards comes from the save and was
         // not there before.
         vecBefore = prefabs(app);
         Entities& entities = *app.getCore()->m_pEntities;
         entities.m_sPrefabFolder = pGame->m_sPrefabsFolder;
         // A prefab needs something in it, so a plain node is placed first. The folder set just
         // above decides where the file goes.
         EntityCreateArgs args = EntityCreateArgs::makeNode(
             Transform(Vec3(2.0f, 2.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {"WAYPOINT"}, {});
         ASSERT_TRUE(entities.createEntity(args).exists());
         ASSERT_TRUE(entities.savePrefabAs("shed"));
         vecAfter = prefabs(app);
         // This is a global that would outlive the program object, so it is cleared to keep the
         // next test from running inside this game.
         g_runningContent = nullptr;
       }},
  };
  run(vecSteps);
  EXPECT_TRUE(fs::exists(m_dir / "game" / "Prefabs" / "shed.prefab"));
  EXPECT_EQ(vecBefore, std::vector<std::string>{});
  EXPECT_EQ(vecAfter, std::vector<std::string>{"shed"});
}

// A decal sheet whose every square of the 16 x 16 grid has a colour of its own: red counts the
// columns from the left, green the rows from the top, blue tells the sheets apart.
std::array<int, 3> sheetSquare(int iColumn, int iRow, int iSheet) {
  // Neighbouring squares differ by 14 in red or green. Column 2, row 8 of the first sheet gives
  // (52, 136, 40). The largest index, 15, gives 234, so the values fit in a byte.
  return {24 + 14 * iColumn, 24 + 14 * iRow, iSheet == 0 ? 40 : 220};
}

void writeSheet(const fs::path& path, int iSheet) {
  writeTga(path, DecalManager::kSheetSize, DecalManager::kSheetSize, [iSheet](uint32_t x, uint32_t y) {
    const uint32_t uSquare = DecalManager::kSheetSize / 16;
    const std::array<int, 3> c =
        sheetSquare(int(x / uSquare), int((DecalManager::kSheetSize - 1 - y) / uSquare), iSheet);
    return TestPixel{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255};
  });
}

TEST_F(PlotsmithLibrary, ADecalsCellShowsItsRegionOfItsSheet) {
  // Two sets, each with a sheet of its own (two layers of the sheet array): "flag" takes columns
  // 2 to 5 and rows 8 to 11 of the first, "banner" columns 9 and 10 and rows 1 to 4 of the second.
  struct Shown {
    const char* szName;
    int iSheet, iColumn, iRow, iColumns, iRows;
  };
  // Listed in the order the library is expected to show them, since results are matched by index.
  // Each entry gives the sheet, the first column and row, then how many of each. Columns 9 to 10
  // and rows 1 to 4 become 9, 1, 2, 4.
  const std::vector<Shown> vecShown = {{"banner", 1, 9, 1, 2, 4}, {"flag", 0, 2, 8, 4, 4}};
  const fs::path folder = m_dir / "decals";
  fs::create_directories(folder);
  writeSheet(folder / "first_dif.tga", 0);
  writeSheet(folder / "second_dif.tga", 1);
  std::ofstream(folder / "first.json") << R"({"difSheet": "$DECALCELL_DATA/first_dif.tga", "decalList": {
      "flag": {"uuid": "2b7e0c11-4f3a-4c55-8d21-6a9e00000001", "region": [2, 5, 8, 11], "material": "Dif"}}})";
  std::ofstream(folder / "second.json") << R"({"difSheet": "$DECALCELL_DATA/second_dif.tga", "decalList": {
      "banner": {"uuid": "2b7e0c11-4f3a-4c55-8d21-6a9e00000002", "region": [9, 10, 1, 4], "material": "Dif"}}})";
  std::ofstream(folder / "sets.json") << R"({"decalSetList": [
      {"set": "$DECALCELL_DATA/first.json", "category": "First"},
      {"set": "$DECALCELL_DATA/second.json", "category": "Second"}]})";
  // Declared outside the steps because it must live across several frames. The library draws from
  // its sheets until a later step switches the decal kind away from it.
  std::unique_ptr<DecalManager> pDecals;
  Frame drawn;
  std::vector<std::string> vecNames;
  std::vector<MyGUI::IntCoord> vecPictures, vecTypeIcons;
  const auto library = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
  };
  const auto decalKind = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pEntities->getEntityType<DecalEntityType>();
  };
  std::vector<Step> vecSteps = {
      {"the library is made",
       [&](PlotsmithStandalone& app) { return app.getCore() != nullptr && library(app) != nullptr; },
       [&](PlotsmithStandalone& app) {
         // The set files refer to one another and to the sheets through this key, so it has to be
         // added before they are loaded.
         ASSERT_TRUE(DirectoryManager::addKey("$DECALCELL_DATA", folder.string()));
         pDecals = std::make_unique<DecalManager>();
         pDecals->loadDecalSets("$DECALCELL_DATA/sets.json");
         ASSERT_EQ(pDecals->m_uDecalsSize, 2u);
         ASSERT_NE(pDecals->m_vecTextureArrays[0], nullptr);
         decalKind(app)->setDecalManager(pDecals.get());
         library(app)->setKindVisible(AssetItemType_Decal, true);
       }},
      {"the sheets loaded",
       [&](PlotsmithStandalone&) {
         // Loading the sheets can take several frames. The cells are photographed after it, with
         // an empty step in between so that a frame is drawn with the finished textures.
         return pDecals->m_vecTextureArrays[0]->getLoadState() == uint32_t(TextureLoadState_Loaded);
       },
       [](PlotsmithStandalone&) {}},
      {"the cells drawn with the sheets", [](PlotsmithStandalone&) { return true; },
       [&](PlotsmithStandalone& app) {
         drawn = readFrame(app);
         AssetLibraryWindow* pLibrary = library(app);
         // Picture and widget positions are read in the same act, so they describe the same frame.
         // The three lists get one entry per item even when a widget is missing, which keeps their
         // indexes aligned. A hidden picture gives an empty rectangle, caught later by its width.
         for (size_t u = 0; u < pLibrary->getItems().size(); ++u) {
           vecNames.push_back(pLibrary->getItems()[u].name);
           MyGUI::Widget* pCell = pLibrary->getItemBox()->getWidgetByIndex(u);
           MyGUI::Widget* pPicture = pCell != nullptr ? pCell->findWidget("TextureIcon") : nullptr;
           MyGUI::Widget* pType = pCell != nullptr ? pCell->findWidget("TextureTypeIcon") : nullptr;
           vecPictures.push_back(pPicture != nullptr && pPicture->getInheritedVisible()
                                     ? pPicture->getAbsoluteCoord()
                                     : MyGUI::IntCoord());
           vecTypeIcons.push_back(pType != nullptr ? pType->getAbsoluteCoord() : MyGUI::IntCoord());
         }
         // The renderer's decals again; the cells stop drawing these sheets before they go.
         decalKind(app)->setDecalManager(nullptr);
         pLibrary->setKindVisible(AssetItemType_Asset, true);
       }},
      {"the library back on the renderer's decals", [](PlotsmithStandalone&) { return true; },
       [&](PlotsmithStandalone&) {
         // Runs a frame after the decal kind was switched back and the list changed, so the sheets
         // are released once the cells have stopped using them.
         pDecals.reset();
         DirectoryManager::removeKey("$DECALCELL_DATA");
       }},
  };
  run(vecSteps);
  keepShot(drawn, "h251-decal-cells");

  // The names must match in number and order before the loop, as it uses one index for the
  // expected entries and the recorded rectangles.
  ASSERT_EQ(vecNames, (std::vector<std::string>{"banner", "flag"}));
  ASSERT_FALSE(drawn.vecPixels.empty());
  for (size_t u = 0; u < vecShown.size(); ++u) {
    const Shown& shown = vecShown[u];
    SCOPED_TRACE(shown.szName);
    const MyGUI::IntCoord picture = vecPictures[u];
    ASSERT_GT(picture.width, 0) << "the sheet region is shown";
    // The middle of every square of the region, where the picture shows it (the kind's icon covers
    // the top left corner).
    for (int iRow = 0; iRow < shown.iRows; ++iRow)
      for (int iColumn = 0; iColumn < shown.iColumns; ++iColumn) {
        // Gives the middle of a square by counting half squares. A picture starting at 100 and 80
        // wide with 4 columns has its middles at 110, 130, 150 and 170. Multiplying before
        // dividing avoids the error that rounding the width of one square would add up across the
        // columns.
        const int iX = picture.left + (2 * iColumn + 1) * picture.width / (2 * shown.iColumns);
        const int iY = picture.top + (2 * iRow + 1) * picture.height / (2 * shown.iRows);
        if (vecTypeIcons[u].inside(MyGUI::IntPoint(iX, iY))) continue;
        const std::array<int, 3> want = sheetSquare(shown.iColumn + iColumn, shown.iRow + iRow, shown.iSheet);
        const std::array<int, 3> got = drawn.at(iX, iY);
        // The tolerance of 7 is half the step between neighbouring squares, so filtering and
        // rounding pass but a region shifted by a whole square does not. The blue channel, 40
        // against 220, tells whether the right sheet was used.
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 7)
              << "square " << iColumn << "," << iRow << " channel " << c << " at " << iX << "," << iY;
      }
  }
}

} // namespace

} // namespace plotsmith_library_test
