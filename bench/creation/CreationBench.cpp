// The creation manager's tick (pre-physics, tick, post-physics) over 10,000 child shapes on 100
// bodies, steady, and with every shape changed on creations of 1,000 to 400,000 shapes (their bodies
// still, and moving) against a plain loop over as many records that compares a revision and notes the changed
// ones; a 10,000-block plate entering one body through its compound tree, one by one and all together,
// against the all-pairs touch test; and the blueprint export of a 10,000-block creation and the import of
// 1,000 to 100,000 blocks against a raw jsoncpp write and parse of the same document.
#include "body/RigidBody.h"
#include "body/ShapeBox.h"
#include "core/Console.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <map>
#include <memory>
#include <vector>

namespace {

const Uuid kBlock = Uuid::fromString("b0000000-0000-4000-8000-000000000001");

struct World {
  explicit World(bool bHost, int iBodies = 100) {
    registerBlueprintWriter();
    if (bHost) pNet = std::make_unique<NetObjManager>();
    g_rigworkUniqueIdProvider = &ids;
    ShapeDefinition& def = shapes.m_shapeMap[kBlock];
    def.m_uuid = kBlock;
    def.m_uFlags = ShapeFlag::Block;
    for (int b = 0; b < iBodies; ++b) {
      std::shared_ptr<RigidBody> pBody = makeRigidBody(uint32_t(ids.getNextId(0)), b % 2 == 0);
      pBody->setWorldId(1);
      pBody->setGridOrigin(Vec3(float(b) * 10.0f, 0.0f, 0.0f));
      creations.addBody(pBody, nullptr);
      vecBodies.push_back(pBody);
      for (int s = 0; s < 100; ++s) {
        auto p = std::make_shared<ChildShape>(uint32_t(ids.getNextId(2)), kBlock, Vec3i(s % 10, s / 10, 0),
                                              Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1),
                                              0xFF000000u + uint32_t(s));
        NetObj::setSelf(p);
        creations.addChildShape(p);
        creations.mergeIntoBody(p, pBody);
        vecShapes.push_back(p);
      }
    }
    creations.tick(1);
  }
  ~World() { g_rigworkUniqueIdProvider = nullptr; }
  std::unique_ptr<UTILS::Console> pConsole = std::make_unique<UTILS::Console>(0, 0, 0u);
  std::unique_ptr<NetObjManager> pNet;
  UniqueIdProvider ids;
  ShapeManager shapes;
  CreationManager creations;
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
};

void BM_CreationTickSteady(benchmark::State& state) {
  World world(true);
  for (auto _ : state) {
    world.creations.prePhysicsTick(1, 1);
    world.creations.tick(1);
    world.creations.postPhysicsTick(1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_CreationTickSteady);

// Every shape of the creation changed: 1,000 to 400,000 shapes, 100 to a body. Every look-up is a
// flat table's and every pass goes in id order: what a change costs more from 10,000 shapes on is
// the memory the records and shapes live in, as for the plain loop.
// One tick of the creation manager with every shape of the world noted as changed.
void tickAllShapesChanged(World& world) {
  for (const auto& p : world.vecShapes)
    world.creations.noteChildShapeChanged(p->getId());
  world.creations.prePhysicsTick(1, 1);
  world.creations.tick(1);
  world.creations.postPhysicsTick(1);
}

void BM_CreationTickAllShapesChanged(benchmark::State& state) {
  World world(true, int(state.range(0) / 100));
  for (auto _ : state) {
    tickAllShapesChanged(world);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CreationTickAllShapesChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000);

// The same with every body moved before its shapes are noted, as an awake dynamic body moves every
// tick: no shape's region can be the one worked out at the tick before.
void BM_CreationTickAllShapesChangedBodiesMoving(benchmark::State& state) {
  World world(true, int(state.range(0) / 100));
  float fStep = 0.0f;
  for (auto _ : state) {
    fStep = fStep == 0.0f ? 0.25f : 0.0f;
    for (size_t b = 0; b < world.vecBodies.size(); ++b)
      world.vecBodies[b]->setGridOrigin(Vec3(float(b) * 10.0f, fStep, 0.0f));
    tickAllShapesChanged(world);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CreationTickAllShapesChangedBodiesMoving)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000);

// The same number of records in an ordered map: one revision comparison each, the changed ones noted.
void BM_PlainRecordLoop(benchmark::State& state) {
  struct Record {
    std::shared_ptr<NetObj> pObject;
    int32_t iSeen = 0;
  };
  World world(false, int(state.range(0) / 100));
  std::map<uint32_t, Record> mapRecords;
  for (const auto& p : world.vecShapes)
    mapRecords[p->getId()] = Record{p, p->getRevision()};
  for (const auto& p : world.vecBodies)
    mapRecords[p->getId()] = Record{p, p->getRevision()};
  std::vector<uint32_t> vecChanged;
  for (auto _ : state) {
    vecChanged.clear();
    for (auto& [uId, record] : mapRecords)
      if (record.pObject->getRevision() != record.iSeen) vecChanged.push_back(uId);
    benchmark::DoNotOptimize(vecChanged.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainRecordLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000);

// The first tick over a new 10,000-block plate in one body, on a host with 8 clients: each shape
// is queued for every user and entered in the body's block grid.
void BM_CreationFirstTick(benchmark::State& state) {
  World world(true, 1);
  for (uint64_t uClient = 1; uClient <= 8; ++uClient)
    world.pNet->addClient(uClient);
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uint32_t(world.ids.getNextId(0)), false);
    pBody->setWorldId(1);
    world.creations.addBody(pBody, nullptr);
    std::vector<std::shared_ptr<ChildShape>> vecPlate;
    for (int i = 0; i < 10000; ++i) {
      auto p =
          std::make_shared<ChildShape>(uint32_t(world.ids.getNextId(2)), kBlock, Vec3i(i % 100, i / 100, 0),
                                       Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFF000000u);
      NetObj::setSelf(p);
      world.creations.addChildShape(p);
      world.creations.mergeIntoBody(p, pBody);
      vecPlate.push_back(p);
    }
    state.ResumeTiming();
    world.creations.tick(1);
    state.PauseTiming();
    world.creations.removeBody(pBody->getBodyId());
    for (const auto& p : vecPlate)
      world.creations.removeChildShape(p->getId());
    world.creations.tick(1);
    for (uint64_t uUser = 0; uUser <= 8; ++uUser) {
      BitStream sent;
      if (NetObjUser* pUser = world.pNet->findUser(uUser)) pUser->writeUpdates(sent);
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_CreationFirstTick)->Unit(benchmark::kMillisecond);

// A plate of 100 x 100 one-cell blocks (colours all different, so none merge) entering one static
// body, one by one (each finds its neighbours through the body's compound tree) or together, as an
// imported creation's shapes do (the compound's tree takes them in one balanced pass and their
// neighbour queries go through a table of the body's cells).
void runPlateEnteringOneBody(benchmark::State& state, bool bTogether) {
  World world(false);
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uint32_t(world.ids.getNextId(0)), true);
    pBody->setWorldId(1);
    world.creations.addBody(pBody, nullptr);
    std::vector<std::shared_ptr<ChildShape>> vecPlate;
    for (int i = 0; i < 10000; ++i) {
      auto p = std::make_shared<ChildShape>(uint32_t(world.ids.getNextId(2)), kBlock,
                                            Vec3i(i % 100, i / 100, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                            Vec3i(1, 1, 1), 0xFF000000u + uint32_t(i));
      NetObj::setSelf(p);
      world.creations.addChildShape(p);
      vecPlate.push_back(p);
    }
    state.ResumeTiming();
    if (bTogether) {
      world.creations.mergeIntoBody(vecPlate, pBody);
    } else {
      for (const auto& p : vecPlate)
        world.creations.mergeIntoBody(p, pBody);
    }
    benchmark::DoNotOptimize(pBody->m_vecShapeNeighbours.data());
    state.PauseTiming();
    world.creations.removeBody(pBody->getBodyId());
    for (const auto& p : vecPlate)
      world.creations.removeChildShape(p->getId());
    world.creations.tick(1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}

void BM_PlateEntersOneBody(benchmark::State& state) { runPlateEnteringOneBody(state, false); }
BENCHMARK(BM_PlateEntersOneBody)->Unit(benchmark::kMillisecond);

void BM_PlateEntersOneBodyTogether(benchmark::State& state) { runPlateEnteringOneBody(state, true); }
BENCHMARK(BM_PlateEntersOneBodyTogether)->Unit(benchmark::kMillisecond);

// The same plate with the touch test of each new block against every block before it, the pass the
// tree replaces.
void BM_PlateAllPairs(benchmark::State& state) {
  std::vector<Vec3i> vecCells;
  for (int i = 0; i < 10000; ++i)
    vecCells.emplace_back(i % 100, i / 100, 0);
  const ShapeBox box{Vec3i(1, 1, 1), ShapeBox::kAllFaces};
  for (auto _ : state) {
    std::vector<std::vector<int32_t>> lists(vecCells.size());
    for (size_t i = 0; i < vecCells.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (ShapeBox::testContact(box, vecCells[i], box, vecCells[j]) == ShapeBox::kFace) {
          lists[i].push_back(int32_t(j));
          lists[j].push_back(int32_t(i));
        }
    benchmark::DoNotOptimize(lists.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_PlateAllPairs)->Unit(benchmark::kMillisecond);

void BM_BlueprintExport(benchmark::State& state) {
  World world(false);
  for (auto _ : state) {
    std::string sText = RigidBody::exportBodiesToBlueprintText(world.vecBodies, ExportFlag::BodyType);
    benchmark::DoNotOptimize(sText.data());
  }
}
BENCHMARK(BM_BlueprintExport);

void BM_RawJsonWrite(benchmark::State& state) {
  World world(false);
  Json::Value root;
  CreationExporter::exportToJson(world.vecBodies, ExportFlag::BodyType, root);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  for (auto _ : state) {
    std::string sText = Json::writeString(builder, root);
    benchmark::DoNotOptimize(sText.data());
  }
}
BENCHMARK(BM_RawJsonWrite);

// Import and parse of 10, 100 and 1,000 bodies of 100 blocks: the import grows with the shapes,
// within 2x of the parse at every size.
void BM_BlueprintImport(benchmark::State& state) {
  World world(false, int(state.range(0)));
  const std::string sText = RigidBody::exportBodiesToBlueprintText(world.vecBodies, ExportFlag::BodyType);
  for (auto _ : state) {
    CreationImporter importer(2, 0xFF, world.ids);
    CreationImport import;
    benchmark::DoNotOptimize(importer.importFromString(sText, Vec3(0.0f), Quat(1, 0, 0, 0), import));
  }
}
BENCHMARK(BM_BlueprintImport)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RawJsonParse(benchmark::State& state) {
  World world(false, int(state.range(0)));
  const std::string sText = RigidBody::exportBodiesToBlueprintText(world.vecBodies, ExportFlag::BodyType);
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string sErrors;
    benchmark::DoNotOptimize(pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors));
  }
}
BENCHMARK(BM_RawJsonParse)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
