// Creation arguments: the shared payload, the content hashes and the inline text of one shape.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityParams.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <xxhash.h>

namespace entity_create_args_test {

namespace {

using plotsmith::EntityCreateArgs;

// Any fixed id will do here. No shape database is set up, so the cases read nothing but the id's
// text and the colour.
const Uuid kShape = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");

TEST(EntityCreateArgs, CopiesShareThePayloadAndEmptyArgumentsHaveNoKind) {
  const EntityCreateArgs empty;
  EXPECT_EQ(empty.eTypeId, plotsmith::EntityTypeId_COUNT);
  EXPECT_FALSE(empty.payload);
  EXPECT_EQ(empty.transform, Transform());
  EXPECT_FALSE(empty.restored);

  // The copy is taken before the colour is written through `first`. Finding that colour in
  // `second` therefore shows one shared payload and not two equal ones.
  EntityCreateArgs first = EntityCreateArgs::makeAsset(kShape, Transform(), {}, {});
  const EntityCreateArgs second = first;
  first.payloadAs<EntityCreateArgs::Asset>()->colorMap["body"] = 0xFF0000FFu;
  EXPECT_EQ(second.payloadAs<EntityCreateArgs::Asset>()->colorMap.at("body"), 0xFF0000FFu);
  // Asking for another kind's payload yields null, so a caller can test the kind by the returned
  // pointer.
  EXPECT_EQ(second.payloadAs<EntityCreateArgs::Decal>(), nullptr);
  EntityCreateArgs moved = std::move(first);
  EXPECT_FALSE(first.payload); // NOLINT(bugprone-use-after-move): moving leaves no payload
  EXPECT_TRUE(moved.payload);
}

TEST(EntityCreateArgs, HashesSkipEmptyTextsAndTheRotation) {
  // `at` and `turned` share position and scale and differ in rotation alone; Quat takes w first,
  // so (1, 0, 0, 0) is no turn.
  const Transform at(Vec3(1.0f, 2.0f, 3.0f), Quat(1, 0, 0, 0), Vec3(1.0f));
  const Transform turned(Vec3(1.0f, 2.0f, 3.0f), glm::angleAxis(1.0f, Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
  const EntityCreateArgs a = EntityCreateArgs::makeNode(at, {"a", "", "b"}, {});
  const EntityCreateArgs b = EntityCreateArgs::makeNode(turned, {"a", "b"}, {});
  EXPECT_EQ(EntityCreateArgs::hash(a), EntityCreateArgs::hash(b));
  // Here z is 4 instead of 3, which shows that position does count although rotation does not.
  const EntityCreateArgs c = EntityCreateArgs::makeNode(
      Transform(Vec3(1.0f, 2.0f, 4.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), {"a", "b"}, {});
  EXPECT_NE(EntityCreateArgs::hash(a), EntityCreateArgs::hash(c));

  // With no path, children or parameters, the four flag bytes are the sole input left, hashed with
  // seed 0. An empty text must add nothing, or this equality breaks.
  const uint32_t uFlags = 6;
  EXPECT_EQ(EntityCreateArgs::makePrefab("", Transform(), {}, {}, uFlags).payload->hash(),
            XXH3_64bits_withSeed(&uFlags, 4, 0));
  // A prefab's hash follows its children's.
  const EntityCreateArgs withChild = EntityCreateArgs::makePrefab("$A/p.prefab", Transform(), {a}, {}, 0);
  // `a` and `c` differ only in z, so the two prefabs can differ only through their child's own
  // hash.
  const EntityCreateArgs withOther = EntityCreateArgs::makePrefab("$A/p.prefab", Transform(), {c}, {}, 0);
  EXPECT_NE(withChild.payload->hash(), withOther.payload->hash());

  // Parameters count by their value.
  auto pOn = plotsmith::createParam("on", plotsmith::ParamType::Bool, Json::Value(true));
  // Name and type match `pOn`, which leaves the JSON value as the one difference.
  auto pOff = plotsmith::createParam("on", plotsmith::ParamType::Bool, Json::Value(false));
  EXPECT_NE(EntityCreateArgs::makeNode(at, {}, {pOn}).payload->hash(),
            EntityCreateArgs::makeNode(at, {}, {pOff}).payload->hash());
  // The selector does have a payload, or this call would dereference null; its hash is simply 0.
  EXPECT_EQ(EntityCreateArgs::makeSelector(at, {}).payload->hash(), 0u);
}

TEST(EntityCreateArgs, OneShapeBecomesAnInlineBlueprintInItsColour) {
  // The colour is written lowest byte first: 0x00FF8800 gives 00, 88, FF, and the top byte is
  // dropped.
  const std::string sText = plotsmith::inlineShapeBlueprintText(kShape, 0x00FF8800u);
  // 36 characters of id, 6 of colour and 65 of fixed text, including the space after `"type":0,`,
  // make 107.
  EXPECT_EQ(sText.size(), 107u);
  EXPECT_EQ(sText,
            "?JB:{\"bodies\":[{\"type\":0, \"childs\":[{\"shapeId\":\"a6c6ce30-dd47-4587-b475-085d55c6a3b4\","
            "\"color\":\"0088FF\"}]}]}");
  // Without a shape database the colour is 000000.
  const EntityCreateArgs args = EntityCreateArgs::makeBlueprintFromShape(Transform(), kShape);
  const auto* pBlueprint = args.payloadAs<EntityCreateArgs::Blueprint>();
  ASSERT_NE(pBlueprint, nullptr);
  EXPECT_NE(pBlueprint->pathOrJson.find("\"color\":\"000000\""), std::string::npos);
  EXPECT_EQ(pBlueprint->sortingIndex, 0);
  EXPECT_TRUE(pBlueprint->tags.empty());
}

} // namespace

} // namespace entity_create_args_test
