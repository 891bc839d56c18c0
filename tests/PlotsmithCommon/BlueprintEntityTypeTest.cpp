// The blueprint kind: entities made from a blueprint file, from inline text and from one shape;
// their boxes, pivots and names, the cache two instances of one file share without sharing their
// body switches, the refusal of a blueprint without shapes; the records they are saved as, in tile
// cells and in prefab files, read back into the same entities; and, in whole frames of the game's
// renderer, a placed blueprint drawn where it stands, and drawn again where it is moved.
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "interactable/PartControllerRegistry.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/AssertCapture.h"
#include "support/FrameReadBack.h"
#include "support/LogCapture.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace blueprint_entity_type_test {

namespace {

using plotsmith::BlueprintEntityType;
using plotsmith::BlueprintInstance;
using plotsmith::EntityCreateArgs;

constexpr const char* kConcrete = "4fb73361-df4a-58ab-a0ea-a64754965521";

// A block of the size in cells at a grid position, in a body of the type (0 dynamic, 1 static).
std::string blockBody(const std::string& sPos, const std::string& sBounds, int iType) {
  return R"({"type": )" + std::to_string(iType) + R"(, "childs": [{"shapeId": ")" + kConcrete +
         R"(", "color": "8C8C87", "pos": )" + sPos + R"(, "bounds": )" + sBounds +
         R"(, "xaxis": 1, "zaxis": 3}]})";
}

// The text of a shape placed as a blueprint as the kind writes it: one body whose members (in the
// writer's order after "childs") are given, one child of the concrete block in the colour.
std::string shapeText(const std::string& sColor, const std::string& sBodyMembers) {
  return std::string(R"(?JB:{"bodies":[{"childs":[{"color":")") + sColor + R"(","shapeId":")" + kConcrete +
         R"("}],)" + sBodyMembers + "}]}\n";
}

Transform at(float x, float y, float z) {
  return Transform(Vec3(x, y, z), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

class BlueprintEntityTypeTest : public FrameReadBackFixture {
protected:
  BlueprintEntityTypeTest() : FrameReadBackFixture(128, 96) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(m_dir / "cube.blueprint")
        << R"({"version": 3, "bodies": [)" << blockBody(R"({"x": 0, "y": 0, "z": 0})", "[4, 4, 4]", 1)
        << "]}";
    std::ofstream(m_dir / "unit.blueprint")
        << R"({"bodies": [)" << blockBody("[0, 0, 0]", "[1, 1, 1]", 0) << "]}";
    std::ofstream(m_dir / "empty.blueprint") << R"({"bodies": [{"type": 1, "childs": []}]})";
    m_pEntities = std::make_unique<plotsmith::Entities>(true, true);
    m_pEntities->setOpenTile(plotsmith::OpenTile{});
    for (uint8_t u = 0; u < plotsmith::EntityTypeId_COUNT; ++u)
      if (plotsmith::EntityTypeI* pKind = m_pEntities->getKind(u)) pKind->initialize();
    ASSERT_NE(g_rigworkShapeManager, nullptr);
    ASSERT_TRUE(g_rigworkShapeManager->exists(Uuid::parse(kConcrete))) << m_log.all();
  }
  void releaseScene() override { m_pEntities.reset(); }

  BlueprintEntityType& kind() {
    return *static_cast<BlueprintEntityType*>(m_pEntities->getKind(plotsmith::EntityTypeId_Blueprint));
  }
  plotsmith::Entity place(const std::string& sText, const Transform& transform, int32_t iSorting = 0,
                          const plotsmith::TagSet& tags = {}) {
    EntityCreateArgs args = EntityCreateArgs::makeBlueprint(transform, sText, iSorting, tags);
    return m_pEntities->createEntity(args);
  }
  const BlueprintInstance& instance(const plotsmith::Entity& entity) {
    return *static_cast<const BlueprintInstance*>(kind().findInstance(entity.id));
  }
  uint32_t notSky(const std::vector<Rgba>& vecFrame, uint32_t x0, uint32_t x1) const {
    uint32_t uCount = 0;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = x0; x < x1; ++x)
        uCount += !isSky(pixel(vecFrame, x, y));
    return uCount;
  }

  std::unique_ptr<plotsmith::Entities> m_pEntities;
};

TEST_F(BlueprintEntityTypeTest, EntitiesOfFilesInlineTextAndShapesAndTheBlueprintsTheyRefuse) {
  struct Case {
    const char* szName;
    std::string sText;
    uint32_t uSourceKind;
    std::string sName;
    Aabb bounds;
    Vec3 vPivot;
    bool bRestricted;
  };
  const std::string sShape = plotsmith::inlineShapeBlueprintText(Uuid::parse(kConcrete), 0x878C8Cu);
  const Case arrCases[] = {
      {"file", "$TEST_DATA/cube.blueprint", BlueprintInstance::kFileSource, "cube",
       Aabb::fromMinMax(Vec3(0.0f), Vec3(1.0f)), Vec3(0.5f), true},
      // A single block at the origin: its half extent of half a cell truncates to none.
      {"dynamic file", "$TEST_DATA/unit.blueprint", BlueprintInstance::kFileSource, "unit",
       Aabb::fromMinMax(Vec3(0.0f), Vec3(0.25f)), Vec3(0.0f), false},
      {"inline",
       std::string("?JB:{\"bodies\": [") + blockBody("[4, 0, 0]", "[2, 2, 2]", 1) + ", " +
           blockBody("[0, 0, 0]", "[2, 2, 2]", 1) + "]}",
       BlueprintInstance::kJsonSource, Uuid().toString(),
       Aabb::fromMinMax(Vec3(0.0f), Vec3(1.5f, 0.5f, 0.5f)), Vec3(0.75f, 0.25f, 0.25f), false},
      {"shape", sShape, BlueprintInstance::kInlineSource,
       g_rigworkShapeManager->getShapeName(Uuid::parse(kConcrete)), Aabb::fromMinMax(Vec3(0.0f), Vec3(0.25f)),
       Vec3(0.0f), false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const plotsmith::Entity entity = place(c.sText, at(10.0f, 20.0f, 1.0f));
    ASSERT_TRUE(entity.exists()) << m_log.all();
    const BlueprintInstance& made = instance(entity);
    EXPECT_EQ(made.uSourceKind, c.uSourceKind);
    EXPECT_EQ(kind().getName(entity.id), c.sName);
    Aabb box;
    ASSERT_TRUE(kind().getBounds(entity.id, box));
    EXPECT_EQ(box.m_min, c.bounds.m_min);
    EXPECT_EQ(box.m_max, c.bounds.m_max);
    EXPECT_EQ(kind().getPivotWorldTransform(entity.id).getPosition(), Vec3(10.0f, 20.0f, 1.0f) + c.vPivot);
    EXPECT_EQ(kind().isTransformRestricted(entity.id), c.bRestricted);
    EXPECT_GT(kind().getRenderBodyCount(entity.id), 0u) << "drawn through the shape group";
  }

  // Two instances of one file share the file's reading, not their switches.
  const size_t uCached = kind().getCacheSize();
  const plotsmith::Entity a = place("$TEST_DATA/cube.blueprint", at(0, 0, 0));
  const plotsmith::Entity b = place("$TEST_DATA/cube.blueprint", at(5, 0, 0));
  EXPECT_EQ(kind().getCacheSize(), uCached);
  static_cast<BlueprintInstance*>(kind().findInstance(a.id))->vecBodySettings[0].bRestricted = false;
  EXPECT_TRUE(instance(b).vecBodySettings[0].bRestricted);

  // Refused, with nothing left behind: no shapes, a file that is not there, text that is not JSON.
  struct Refusal {
    const char* szText;
    const char* szLine;
  };
  for (const Refusal& r :
       {Refusal{"$TEST_DATA/empty.blueprint", "No shapes found in blueprint '$TEST_DATA/empty.blueprint', "},
        Refusal{"$TEST_DATA/none.blueprint", "Failed to import file blueprint '$TEST_DATA/none.blueprint'"},
        Refusal{"?JB:{not json", "Failed to parse:\n"}}) {
    SCOPED_TRACE(r.szText);
    LogCapture log;
    const size_t uBefore = m_pEntities->getEntities().size();
    EXPECT_TRUE(place(r.szText, at(0, 0, 0)).isNull());
    EXPECT_TRUE(log.contains(r.szLine)) << log.all();
    EXPECT_EQ(m_pEntities->getEntities().size(), uBefore);
  }
}

// A child naming a shape this machine does not know is left out of the blueprint and said once per
// text, however many children and blueprints name it; the blueprint's known blocks still make it.
TEST_F(BlueprintEntityTypeTest, AChildOfAnUnknownShapeIsLeftOutAndSaidOncePerText) {
  const std::string sUnknown = "0b1e55ed-0000-4000-8000-00000000beef";
  const std::string sUnknownChild =
      R"({"shapeId": ")" + sUnknown + R"(", "pos": [8, 0, 0], "bounds": [1, 1, 1]})";
  const std::string sBody = blockBody("[0, 0, 0]", "[2, 2, 2]", 1);
  const std::string sWithUnknown =
      sBody.substr(0, sBody.size() - 2) + ", " + sUnknownChild + ", " + sUnknownChild + "]}";
  LogCapture log;
  for (const float fX : {0.0f, 10.0f}) {
    SCOPED_TRACE(fX);
    // Two texts, so that the cache does not answer the second placing without reading it.
    const std::string sText =
        "?JB:{\"bodies\": [" + sWithUnknown + "], \"version\": " + std::to_string(int(fX) + 3) + "}";
    const plotsmith::Entity entity = place(sText, at(fX, 0.0f, 0.0f));
    ASSERT_TRUE(entity.exists()) << log.all();
    Aabb box;
    ASSERT_TRUE(kind().getBounds(entity.id, box));
    EXPECT_EQ(box.m_max, Vec3(0.5f)) << "the unknown children's cells are no part of it";
  }
  EXPECT_EQ(log.count("Failed to find shape with uuid: {" + sUnknown + "}"), 1u) << log.all();
}

TEST_F(BlueprintEntityTypeTest, TileAndPrefabRecordsReadBackIntoTheSameBlueprints) {
  const plotsmith::TagSet tags = {"road", "start"};
  const Quat turn = glm::angleAxis(0.5f, glm::vec3(0.0f, 0.0f, 1.0f));
  struct Case {
    const char* szName;
    std::string sText;
  };
  const Case arrCases[] = {
      {"file", "$TEST_DATA/cube.blueprint"},
      {"inline", std::string("?JB:{\"bodies\": [") + blockBody("[0, 0, 0]", "[2, 1, 1]", 0) + "]}"},
      {"shape", plotsmith::inlineShapeBlueprintText(Uuid::parse(kConcrete), 0x878C8Cu)},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const plotsmith::Entity entity =
        place(c.sText, Transform(Vec3(65.0f, 2.0f, 3.0f), turn, Vec3(1.0f)), 7, tags);
    ASSERT_TRUE(entity.exists()) << m_log.all();
    const Transform placed = kind().getTransform(entity.id);

    // A tile cell at (64, 0, 0): the position is kept from the cell's corner; no sorting index.
    plotsmith::RecordWriteOptions options;
    options.vOrigin = Vec3(64.0f, 0.0f, 0.0f);
    std::vector<uint8_t> vecBytes;
    ASSERT_EQ(plotsmith::writeByteRecords(plotsmith::RecordKind::Blueprint, vecBytes, {entity}, options), 1u);
    float arrStored[3];
    std::memcpy(arrStored, vecBytes.data(), sizeof(arrStored));
    EXPECT_EQ(Vec3(arrStored[0], arrStored[1], arrStored[2]), Vec3(1.0f, 2.0f, 3.0f));
    plotsmith::RecordReadContext context;
    context.sSource = "test.tile";
    context.vOrigin = Vec3(64.0f, 0.0f, 0.0f);
    std::vector<EntityCreateArgs> vecTile;
    size_t uOffset = 0;
    ASSERT_TRUE(plotsmith::readByteRecords(plotsmith::RecordKind::Blueprint, vecTile, vecBytes.data(),
                                           vecBytes.size(), uOffset, 1, context));
    ASSERT_EQ(vecTile.size(), 1u);
    const auto* pTile = vecTile[0].payloadAs<EntityCreateArgs::Blueprint>();
    ASSERT_NE(pTile, nullptr);
    EXPECT_EQ(pTile->pathOrJson, c.sText);
    EXPECT_EQ(pTile->tags, tags);
    EXPECT_EQ(pTile->sortingIndex, 0);

    // A prefab file: world placement and the sorting index.
    BitStream stream;
    ASSERT_EQ(plotsmith::writeBitRecords(plotsmith::RecordKind::Blueprint, stream, std::vector{entity}), 1u);
    std::vector<EntityCreateArgs> vecPrefab;
    context.uVersion = 10;
    ASSERT_TRUE(plotsmith::readBitRecords(plotsmith::RecordKind::Blueprint, vecPrefab, stream, 1, context));
    ASSERT_EQ(vecPrefab.size(), 1u);
    const auto* pPrefab = vecPrefab[0].payloadAs<EntityCreateArgs::Blueprint>();
    ASSERT_NE(pPrefab, nullptr);
    EXPECT_EQ(pPrefab->pathOrJson, c.sText);
    EXPECT_EQ(pPrefab->sortingIndex, 7);
    EXPECT_EQ(pPrefab->tags, tags);

    // Both become the blueprint again, where it stood.
    for (EntityCreateArgs* pArgs : {&vecTile[0], &vecPrefab[0]}) {
      const plotsmith::Entity again = m_pEntities->createEntity(*pArgs);
      ASSERT_TRUE(again.exists()) << m_log.all();
      const Transform read = kind().getTransform(again.id);
      EXPECT_LT(glm::length(read.getPosition() - placed.getPosition()), 1e-4f);
      EXPECT_GT(std::abs(glm::dot(glm::quat(read.getRotation()), glm::quat(placed.getRotation()))), 0.9999f);
      EXPECT_EQ(instance(again).uSourceKind, instance(entity).uSourceKind);
      EXPECT_EQ(instance(again).tags, tags);
    }
  }
}

TEST_F(BlueprintEntityTypeTest, APlacedBlueprintIsDrawnWhereItStandsAndWhereItIsMoved) {
  m_frameSettings.m_fFarPlane = 100.0f;
  look(Vec3(0.0f, -8.0f, 2.0f), Vec3(0.0f, 0.0f, 0.5f));
  renderFrame();
  const std::vector<Rgba> vecEmpty = backBuffer();
  EXPECT_EQ(notSky(vecEmpty, 0, m_uWidth), 0u) << "nothing stands in the view before";
  // The 1 m cube left of the view's middle.
  const plotsmith::Entity cube = place("$TEST_DATA/cube.blueprint", at(-3.0f, 0.0f, 0.0f));
  ASSERT_TRUE(cube.exists()) << m_log.all();
  std::vector<Rgba> vecLeft;
  for (int i = 0; i < 3; ++i) {
    kind().updateLights();
    renderFrame();
    vecLeft = backBuffer();
  }
  EXPECT_GT(notSky(vecLeft, 0, m_uWidth / 2), 60u) << "the cube is drawn on the left";
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS")) {
    std::ofstream out(std::string(szShots) + "/blueprint-placed.ppm", std::ios::binary);
    out << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vecLeft)
      out.write(reinterpret_cast<const char*>(p.data()), 3);
  }
  EXPECT_EQ(notSky(vecLeft, m_uWidth / 2, m_uWidth), 0u);
  // Moved to the right of the middle: drawn there, gone from the left.
  cube.setTransform(at(2.0f, 0.0f, 0.0f));
  std::vector<Rgba> vecRight;
  for (int i = 0; i < 2; ++i) {
    kind().updateLights();
    renderFrame();
    vecRight = backBuffer();
  }
  EXPECT_EQ(notSky(vecRight, 0, m_uWidth / 2), 0u);
  EXPECT_GT(notSky(vecRight, m_uWidth / 2, m_uWidth), 60u) << "the moved cube is drawn on the right";
  // Removed: the view is empty again.
  cube.destroy(true);
  kind().updateLights();
  renderFrame();
  EXPECT_EQ(notSky(backBuffer(), 0, m_uWidth), 0u);
}

} // namespace

namespace {

std::string textOf(plotsmith::BlueprintEntityType& kind, const plotsmith::Entity& entity) {
  EntityCreateArgs args;
  EXPECT_TRUE(kind.makeCreateArgs(entity.id, args));
  const auto* pPayload = args.payloadAs<EntityCreateArgs::Blueprint>();
  return pPayload != nullptr ? pPayload->pathOrJson : std::string();
}

} // namespace

// A shape placed as a blueprint is copied and saved as it was given until its switches change, then
// as its text made again from them: the restrictions while restricted, the body's type, the child
// whole; unchanged switches leave the text as it is; the text it was placed with stays what it is
// read by.
TEST_F(BlueprintEntityTypeTest, AShapesTextIsMadeAgainFromItsSwitches) {
  const plotsmith::Entity entity =
      place(plotsmith::inlineShapeBlueprintText(Uuid::parse(kConcrete), 0x0000FFu), at(0, 0, 0));
  ASSERT_TRUE(entity.exists()) << m_log.all();
  auto& made = *static_cast<BlueprintInstance*>(kind().findInstance(entity.id));
  EXPECT_EQ(textOf(kind(), entity), plotsmith::inlineShapeBlueprintText(Uuid::parse(kConcrete), 0x0000FFu))
      << "untouched, the text is the one it was given";

  struct Step {
    const char* szWhat;
    std::function<void(plotsmith::BlueprintBodySettings&)> change;
    std::string sBody;
  };
  const Step arrSteps[] = {
      {"two restrictions",
       [](auto& body) { body.mapRestrictions["paintable"] = body.mapRestrictions["usable"] = true; },
       R"("paintable":true,"restricted":true,"type":0,"usable":true)"},
      {"static", [](auto& body) { body.bDynamic = false; },
       R"("paintable":true,"restricted":true,"type":2,"usable":true)"},
      {"not restricted: no restriction is written", [](auto& body) { body.bRestricted = false; },
       R"("restricted":false,"type":2)"},
  };
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szWhat);
    step.change(made.vecBodySettings[0]);
    BlueprintEntityType::refreshInlineText(made);
    EXPECT_EQ(textOf(kind(), entity), shapeText("FF0000", step.sBody));
  }
  const uint64_t uDigest = made.uInlineDigest;
  made.sInlineText += " ";
  BlueprintEntityType::refreshInlineText(made);
  EXPECT_EQ(made.uInlineDigest, uDigest);
  EXPECT_EQ(made.sInlineText, shapeText("FF0000", R"("restricted":false,"type":2)") + " ")
      << "nothing changed: the text is not made again";
  EXPECT_EQ(made.sJson, plotsmith::inlineShapeBlueprintText(Uuid::parse(kConcrete), 0x0000FFu));

  // A copy is the same shape with the same switches.
  EntityCreateArgs args;
  made.sInlineText.pop_back();
  ASSERT_TRUE(kind().makeCreateArgs(entity.id, args));
  const plotsmith::Entity copy = m_pEntities->createEntity(args);
  ASSERT_TRUE(copy.exists()) << m_log.all();
  EXPECT_FALSE(instance(copy).vecBodySettings[0].bRestricted);
  EXPECT_FALSE(instance(copy).vecBodySettings[0].bDynamic);
  EXPECT_EQ(textOf(kind(), copy), textOf(kind(), entity));

  // A part's controller name tags it; untouched, its text stays as given.
  const plotsmith::Entity plain = place(std::string(R"(?JB:{"bodies":[{"childs":[{"shapeId":")") + kConcrete +
                                            R"(","controller":{"name":"lamp"}}]}]})",
                                        at(0, 0, 0));
  ASSERT_TRUE(plain.exists()) << m_log.all();
  EXPECT_EQ(instance(plain).tags, plotsmith::TagSet{"lamp"});
  EXPECT_EQ(textOf(kind(), plain), std::string(R"(?JB:{"bodies":[{"childs":[{"shapeId":")") + kConcrete +
                                       R"(","controller":{"name":"lamp"}}]}]})");
}

// A blueprint item placed as a shape places its blueprint's file; an item whose blueprint lies
// outside the data roots stays the shape, with the refusal logged.
TEST_F(BlueprintEntityTypeTest, ABlueprintItemPlacedAsAShapeIsItsBlueprintsFile) {
  const Uuid kit = Uuid::parse("0f7a6c1e-3d2b-4c5a-9e8f-7a6b5c4d3e2f");
  const Uuid strayKit = Uuid::parse("1f7a6c1e-3d2b-4c5a-9e8f-7a6b5c4d3e2f");
  for (const auto& [uuid, sPath] : {std::pair{kit, std::string("$TEST_DATA/cube.blueprint")},
                                    std::pair{strayKit, std::string("$TEST_DATA/../../x.blueprint")}}) {
    ShapeDefinition definition = *g_rigworkShapeManager->findDefinition(Uuid::parse(kConcrete));
    definition.m_uuid = uuid;
    definition.m_uFlags |= ShapeFlag::Blueprint;
    definition.m_blueprintPath = sPath;
    g_rigworkShapeManager->registerDefinition(definition);
  }
  const plotsmith::Entity entity = place(plotsmith::inlineShapeBlueprintText(kit, 0x878C8Cu), at(1, 2, 3));
  ASSERT_TRUE(entity.exists()) << m_log.all();
  EXPECT_EQ(instance(entity).uSourceKind, BlueprintInstance::kFileSource);
  EXPECT_EQ(instance(entity).sPath, "$TEST_DATA/cube.blueprint");
  EXPECT_EQ(kind().getName(entity.id), "cube");
  EXPECT_EQ(textOf(kind(), entity), "$TEST_DATA/cube.blueprint");

  LogCapture log;
  const plotsmith::Entity stray =
      place(plotsmith::inlineShapeBlueprintText(strayKit, 0x878C8Cu), at(1, 2, 3));
  ASSERT_TRUE(stray.exists()) << log.all();
  EXPECT_EQ(instance(stray).uSourceKind, BlueprintInstance::kInlineSource);
  EXPECT_TRUE(log.contains("is no file of the data roots")) << log.all();
}

// A shape placed as a blueprint is named by its item's title in the player's language; a shape the
// item texts do not hold keeps its shape name.
TEST_F(BlueprintEntityTypeTest, AShapeIsNamedByItsItemsTitle) {
  const plotsmith::Entity entity =
      place(plotsmith::inlineShapeBlueprintText(Uuid::parse(kConcrete), 0x878C8Cu), at(0, 0, 0));
  ASSERT_TRUE(entity.exists()) << m_log.all();
  const std::string sShapeName = g_rigworkShapeManager->getShapeName(Uuid::parse(kConcrete));
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  std::filesystem::create_directories(m_dir / "Survival/Gui/Language/English");
  {
    InventoryItemDescriptions texts;
    texts.loadLanguage("English");
    EXPECT_EQ(kind().getName(entity.id), sShapeName) << "no title for it";
    std::ofstream(m_dir / "Survival/Gui/Language/English/inventoryDescriptions.json")
        << R"({")" << kConcrete << R"(": {"title": "Poured Stone", "description": ""}})";
    DirectoryManager::removeKey("$SURVIVAL_DATA");
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", (m_dir / "Survival").string()));
    texts.reload();
    EXPECT_EQ(kind().getName(entity.id), "Poured Stone");
    EXPECT_EQ(plotsmith::AssetLibraryWindow::partTitle(Uuid::parse(kConcrete)), "Poured Stone")
        << "the library's cell of the part takes its title too";
  }
  DirectoryManager::removeKey("$SURVIVAL_DATA");
  ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival"));
  EXPECT_EQ(kind().getName(entity.id), sShapeName) << "without item texts";
  EXPECT_EQ(plotsmith::AssetLibraryWindow::partTitle(Uuid::parse(kConcrete)),
            plotsmith::AssetLibraryWindow::stripFirstPrefix(sShapeName, {"obj_"}));
}

// A saved blueprint whose file has gone from its data root is pointed at the same file under
// another root once the user agrees, in tile records and prefab records alike, each question naming
// where the record is read from; a No keeps the stored path, and a file still there asks nothing.
TEST_F(BlueprintEntityTypeTest, ABlueprintFileMovedToAnotherDataRootIsFoundThereOnceTheUserAgrees) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  const std::filesystem::path survival = m_dir / "Survival";
  std::filesystem::create_directories(survival);
  std::filesystem::copy_file(m_dir / "cube.blueprint", survival / "moved.blueprint");
  DirectoryManager::removeKey("$SURVIVAL_DATA");
  ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", survival.string()));
  const plotsmith::Entity entity = place("$SURVIVAL_DATA/moved.blueprint", at(1, 2, 3));
  ASSERT_TRUE(entity.exists()) << m_log.all();
  std::vector<uint8_t> vecBytes;
  ASSERT_EQ(plotsmith::writeByteRecords(plotsmith::RecordKind::Blueprint, vecBytes, {entity}, {}), 1u);
  BitStream stream;
  ASSERT_EQ(plotsmith::writeBitRecords(plotsmith::RecordKind::Blueprint, stream, std::vector{entity}), 1u);

  std::vector<std::pair<std::string, std::string>> vecAsked;
  bool bAnswer = false;
  plotsmith::setConfirmFunction([&](const std::string& sTitle, const std::string& sText) {
    vecAsked.emplace_back(sTitle, sText);
    return bAnswer;
  });
  const auto readBack = [&](bool bPrefab) {
    plotsmith::RecordReadContext context;
    context.sSource = "test";
    std::vector<EntityCreateArgs> vecRead;
    if (bPrefab) {
      BitStream copy = stream;
      context.uVersion = 10;
      EXPECT_TRUE(plotsmith::readBitRecords(plotsmith::RecordKind::Blueprint, vecRead, copy, 1, context));
    } else {
      size_t uOffset = 0;
      EXPECT_TRUE(plotsmith::readByteRecords(plotsmith::RecordKind::Blueprint, vecRead, vecBytes.data(),
                                             vecBytes.size(), uOffset, 1, context));
    }
    const auto* pPayload =
        vecRead.size() == 1 ? vecRead[0].payloadAs<EntityCreateArgs::Blueprint>() : nullptr;
    return pPayload != nullptr ? pPayload->pathOrJson : std::string("<none>");
  };

  EXPECT_EQ(readBack(false), "$SURVIVAL_DATA/moved.blueprint");
  EXPECT_TRUE(vecAsked.empty()) << "the file is where it was";

  std::filesystem::rename(survival / "moved.blueprint", m_dir / "moved.blueprint");
  struct Case {
    bool bPrefab;
    bool bAnswer;
    const char* szPath;
    const char* szTitle;
  };
  for (const Case& c : {Case{false, false, "$SURVIVAL_DATA/moved.blueprint", "Blueprint not found in tile!"},
                        Case{false, true, "$TEST_DATA/moved.blueprint", "Blueprint not found in tile!"},
                        Case{true, false, "$SURVIVAL_DATA/moved.blueprint", "Blueprint not found in prefab!"},
                        Case{true, true, "$TEST_DATA/moved.blueprint", "Blueprint not found in prefab!"}}) {
    SCOPED_TRACE(std::string(c.szTitle) + (c.bAnswer ? " yes" : " no"));
    vecAsked.clear();
    bAnswer = c.bAnswer;
    EXPECT_EQ(readBack(c.bPrefab), c.szPath);
    ASSERT_EQ(vecAsked.size(), 1u);
    EXPECT_EQ(vecAsked[0].first, c.szTitle);
    EXPECT_EQ(
        vecAsked[0].second,
        "Would you like to replace\n'$SURVIVAL_DATA/moved.blueprint' with '$TEST_DATA/moved.blueprint'");
  }
  plotsmith::setConfirmFunction({});
  DirectoryManager::removeKey("$SURVIVAL_DATA");
  ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival"));
}

// A blocks and parts mod's shapes become placeable when the kind loads it: its shape set list read,
// its item texts naming its shapes, the new blocks drawn; contents of other kinds bring nothing.
TEST_F(BlueprintEntityTypeTest, AModsShapesArePlacedOnceTheKindLoadsThem) {
  const char* kModBlock = "6a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  const char* kOtherBlock = "7a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  const std::filesystem::path mod = m_dir / "Mod";
  std::filesystem::create_directories(mod / "Objects/Database/ShapeSets");
  std::filesystem::create_directories(mod / "Gui/Language/English");
  const auto blockSet = [](const char* szUuid) {
    return std::string(R"({"blockList": [{"uuid": ")") + szUuid +
           R"(", "name": "Mod block", "physicsMaterial": "Concrete", "color": "224466", "tiling": 4,
             "dif": "$GAME_DATA/Textures/Blocks/concrete_dif.tga",
             "asg": "$GAME_DATA/Textures/Blocks/concrete_asg.tga",
             "nor": "$GAME_DATA/Textures/Blocks/concrete_nor.tga"}]})";
  };
  std::ofstream(mod / "Objects/Database/ShapeSets/mod.json") << blockSet(kModBlock);
  std::ofstream(mod / "Objects/Database/ShapeSets/other.json") << blockSet(kOtherBlock);
  std::ofstream(mod / "Objects/Database/shapesets.json")
      << R"({"shapeSetList": ["$TEST_DATA/Mod/Objects/Database/ShapeSets/mod.json"]})";
  std::ofstream(mod / "Objects/Database/othersets.json")
      << R"({"shapeSetList": ["$TEST_DATA/Mod/Objects/Database/ShapeSets/other.json"]})";
  std::ofstream(mod / "Gui/Language/English/inventoryDescriptions.json")
      << R"({")" << kModBlock << R"(": {"title": "Painted Brick"}})";

  auto pMod = std::make_shared<UgcBase>();
  pMod->m_uKind = UgcContentType::BlocksAndPartsMod;
  pMod->m_sName = "Bricks";
  pMod->m_sShapeSetsPath = "$TEST_DATA/Mod/Objects/Database/shapesets.json";
  pMod->m_sLanguageFolder = "$TEST_DATA/Mod/Gui/Language";
  auto pTile = std::make_shared<UgcBase>(*pMod);
  pTile->m_uKind = UgcContentType::Tile;
  pTile->m_sShapeSetsPath = "$TEST_DATA/Mod/Objects/Database/othersets.json";

  InventoryItemDescriptions texts;
  texts.loadLanguage("English");
  const std::string sShape = plotsmith::inlineShapeBlueprintText(Uuid::parse(kModBlock), 0x664422u);
  {
    LogCapture log;
    EXPECT_TRUE(place(sShape, at(0, 0, 0)).isNull()) << "no such shape yet: refused, and remembered so";
  }
  kind().loadModShapes({pTile, pMod});
  EXPECT_TRUE(g_rigworkShapeManager->exists(Uuid::parse(kModBlock)));
  EXPECT_FALSE(g_rigworkShapeManager->exists(Uuid::parse(kOtherBlock))) << "a tile brings no shapes";
  const plotsmith::Entity entity = place(sShape, at(0, 0, 0));
  ASSERT_TRUE(entity.exists()) << m_log.all();
  EXPECT_EQ(kind().getName(entity.id), "Painted Brick");
  EXPECT_EQ(instance(entity).vBlockMax, Vec3i(0, 0, 0)) << "measured as a block of the shape database";
  EXPECT_GT(kind().getRenderBodyCount(entity.id), 0u);
}

// A blocks and parts mod installed while the editor runs: the content manager tells the editor,
// the mod's shapes are loaded and the open tile is built again, so that a blueprint placed before
// it arrived now has the mod's block. While a custom game runs, only the mods it depends on count.
TEST_F(BlueprintEntityTypeTest, AModArrivingWhileTheEditorRunsGivesThePlacedBlueprintsItsShapes) {
  const char* kModBlock = "6b1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  const char* kModId = "2f3e4d5c-6b7a-4988-9776-655443322110";
  const std::filesystem::path mod = m_dir / "Mods/Bricks";
  std::filesystem::create_directories(mod / "Objects/Database/ShapeSets");
  std::ofstream(mod / "Objects/Database/ShapeSets/mod.json")
      << R"({"blockList": [{"uuid": ")" << kModBlock
      << R"(", "name": "Mod block", "physicsMaterial": "Concrete", "color": "224466", "tiling": 4,
             "dif": "$GAME_DATA/Textures/Blocks/concrete_dif.tga",
             "asg": "$GAME_DATA/Textures/Blocks/concrete_asg.tga",
             "nor": "$GAME_DATA/Textures/Blocks/concrete_nor.tga"}]})";
  std::ofstream(mod / "Objects/Database/shapesets.shapedb")
      << R"({"shapeSetList": ["$CONTENT_DATA/Objects/Database/ShapeSets/mod.json"]})";
  UgcManager contents((m_dir / "ugccache.json").string(), "");
  EditorCamera camera;
  plotsmith::Plotsmith core(camera, false, 0, nullptr);
  auto* pKind = core.m_pEntities->getEntityType<BlueprintEntityType>();
  ASSERT_NE(pKind, nullptr);
  const std::string sText = std::string(R"(?JB:{"bodies": [{"childs": [{"shapeId": ")") + kConcrete +
                            R"(", "pos": [0, 0, 0], "bounds": [1, 1, 1]}, {"shapeId": ")" + kModBlock +
                            R"(", "pos": [4, 0, 0], "bounds": [1, 1, 1]}]}]})";
  EntityCreateArgs args = EntityCreateArgs::makeBlueprint(at(1.0f, 2.0f, 0.0f), sText, 0, {});
  ASSERT_TRUE(core.m_pEntities->createEntity(args).exists()) << m_log.all();
  core.getTile().pushUndoState(true);
  // The children the placed blueprint is made of, by the boxes it is picked by.
  const auto children = [&]() -> int {
    for (const plotsmith::Entity& entity : core.m_pEntities->getEntities())
      if (const btCollisionObject* pObject = pKind->getPickingObject(entity.id))
        return static_cast<const btCompoundShape*>(pObject->getCollisionShape())->getNumChildShapes();
    return -1;
  };
  ASSERT_EQ(children(), 1) << "the mod's block is not known yet";

  auto pGame = std::make_shared<UgcCustomGameMod>();
  plotsmith::g_runningContent = [pGame] { return pGame; };
  std::ofstream(mod / "description.json")
      << R"({"name": "Bricks", "type": "Blocks and Parts", "version": 1, "localId": ")" << kModId << "\"}";
  ASSERT_TRUE(contents.addContentItem(mod.string(), 0)) << m_log.all();
  contents.dispatchAddedContent();
  EXPECT_EQ(core.getDocumentRebuildCount(), 0u) << "a custom game that does not depend on it ignores it";
  EXPECT_FALSE(g_rigworkShapeManager->exists(Uuid::parse(kModBlock)));

  plotsmith::g_runningContent = nullptr;
  contents.removeContent(Uuid::parse(kModId));
  contents.dispatchRemovedContent();
  ASSERT_TRUE(contents.addContentItem(mod.string(), 0)) << m_log.all();
  contents.dispatchAddedContent();
  EXPECT_TRUE(g_rigworkShapeManager->exists(Uuid::parse(kModBlock))) << m_log.all();
  EXPECT_EQ(core.getDocumentRebuildCount(), 1u);
  EXPECT_EQ(children(), 2) << "the blueprint placed before has the mod's block now";
  EXPECT_EQ(core.m_pEntities->getEntities().size(), 1u);
}

// A blueprint's spot lights shine in the editor: each light part's effect starts, with the
// settings the blueprint saved, where the part stands, and follows the blueprint when it moves.
TEST_F(BlueprintEntityTypeTest, ABlueprintsLightsShineWhereTheirPartsStand) {
  const char* kSpot = "3b1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  std::ofstream(m_dir / "lights.json")
      << R"({"partList": [{"uuid": ")" << kSpot
      << R"(", "renderable": {"lodList": []}, "box": {"x": 1, "y": 1, "z": 1},
         "color": "40C0FF", "spotLight": {"effect": "Spot", "defaultLuminance": 30}}]})";
  ASSERT_TRUE(g_rigworkShapeManager->loadShapeSet("$TEST_DATA/lights.json", 0, 0)) << m_log.all();
  registerPartControllers();
  // The lights play in the entity manager's own effect library.
  ASSERT_NE(m_pEntities->getEffectManager(), nullptr);
  EffectManager& effects = *m_pEntities->getEffectManager();
  effects.addDefinition("Spot", 4);

  const std::string sText = std::string(R"(?JB:{"version": 4, "bodies": [{"childs": [)") +
                            R"({"shapeId": ")" + kSpot +
                            R"(", "pos": [8, 0, 4], "color": "FF0000", "xaxis": 1, "zaxis": 3,
                 "controller": {"luminance": 70}}, {"shapeId": ")" +
                            kConcrete + R"(", "pos": [0, 0, 0], "bounds": [1, 1, 1]}]}]})";
  const plotsmith::Entity entity = place(sText, at(10, 20, 1));
  ASSERT_TRUE(entity.exists()) << m_log.all();
  const std::vector<const Effect*> vecLights = kind().getLightEffects(entity.id);
  ASSERT_EQ(vecLights.size(), 1u) << m_log.all();
  ASSERT_NE(vecLights[0], nullptr);
  EXPECT_TRUE(vecLights[0]->isPlaying());
  // Its cell's centre: (8, 0, 4) cells and half a cell.
  const Vec3 vPart(2.125f, 0.125f, 1.125f);
  kind().updateLights();
  EXPECT_LT(glm::distance(vecLights[0]->getPosition(), Vec3(10, 20, 1) + vPart), 1e-4f);

  const Quat turn = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f));
  kind().setTransform(entity.id, Transform(Vec3(-5.0f, 3.0f, 2.0f), turn, Vec3(1.0f)));
  kind().updateLights();
  EXPECT_LT(glm::distance(vecLights[0]->getPosition(), Vec3(-5.0f, 3.0f, 2.0f) + turn * vPart), 1e-4f);
  EXPECT_GT(std::abs(glm::dot(glm::quat(vecLights[0]->getRotation()), glm::quat(turn))), 0.9999f);

  // Settings of the wrong kind leave the light at its defaults, with the refusal logged.
  LogCapture log;
  std::string sBad = sText;
  sBad.replace(sBad.find(R"("luminance": 70)"), 15, R"("color": 5)");
  const plotsmith::Entity bad = place(sBad, at(0, 0, 0));
  ASSERT_TRUE(bad.exists()) << log.all();
  EXPECT_EQ(kind().getLightEffects(bad.id).size(), 1u);
  EXPECT_TRUE(log.contains("keeps its default settings")) << log.all();
}

} // namespace blueprint_entity_type_test
