// Pipe openings and extendable pipe variations.
#include "support/ShapeTestFixture.h"

namespace shape_pipe_test {

namespace {

// Parts get their pipe data through partEntry's extra members, and the fixture's log and assertion
// texts show which faults were reported.
class ShapePipeTest : public ShapeTestFixture {};

TEST_F(ShapePipeTest, OpeningsAreReadWithTheirSides) {
  // A mixes two good openings with an unknown side text and an element that is not an object. B
  // has no openings, C's pipe is a number and D's openings is an object.
  ShapeManager& m = loadSet(
      R"({"partList": [)" + partEntry(kUuidA, R"("pipe": {"openings": [{"side": "+X", "x": 0, "y": 0, "z": 0},
                                {"side": "-Z", "x": 0, "y": 1, "z": 0}, {"side": "up"}, 5]})") +
      ", " + partEntry(kUuidB, R"("pipe": {})") + ", " + partEntry(kUuidC, R"("pipe": 3)") + ", " +
      partEntry(kUuidD, R"("pipe": {"openings": {"side": "+X"}})") + "]}");
  const std::vector<PipeOpening>& a = m.getPipeOpenings(uuid(kUuidA));
  // Of the four elements the one that is not an object is dropped; the one with the side "up" is
  // kept. The size is asserted because the elements are indexed next.
  ASSERT_EQ(a.size(), 3u) << allErrors();
  // A side is stored as a signed axis number, X to Z being 1 to 3, so "+X" is 1 and "-Z" is -3; 0
  // below marks a text that could not be read.
  EXPECT_EQ(a[0].m_iSide, 1);
  EXPECT_EQ(a[1].m_iSide, -3);
  EXPECT_EQ(a[1].m_position, Vec3(0, 1, 0));
  EXPECT_EQ(a[2].m_iSide, 0);
  EXPECT_TRUE(errorContains("Invalid json parse of 'side'"));
  EXPECT_TRUE(errorContains("Invalid opening json should be: { \"side\":\"+X\" \"x\":0, \"y\":0, \"z\":0 }"));
  // The flag follows from the pipe key being there, even where its value is unusable.
  for (const char* sz : {kUuidA, kUuidB, kUuidC, kUuidD})
    EXPECT_TRUE(m.getShapeFlags(uuid(sz)) & ShapeFlag::Pipe) << sz;
  EXPECT_TRUE(errorContains(std::string("Pipe shape {") + kUuidB + "} has no openings"));
  EXPECT_TRUE(errorContains("Key 'pipe' expected to be an object"));
  EXPECT_TRUE(errorContains("Key 'openings' expected to be an array"));
  EXPECT_TRUE(m.getPipeOpenings(uuid(kUuidD)).empty());
}

TEST_F(ShapePipeTest, VariationsGroupUnderTheirBase) {
  const std::string sBase = std::string(R"("baseUuid": ")") + kUuidA + "\"";
  // B, C and D all name A as their base, but D's extendable is the number 1 instead of true.
  ShapeManager& m = loadSet(R"({"partList": [)" + partEntry(kUuidA, R"("pipe": {"extendable": true})") +
                            ", " + partEntry(kUuidB, sBase + R"(, "pipe": {"extendable": true})") + ", " +
                            partEntry(kUuidC, sBase + R"(, "pipe": {"extendable": true})") + ", " +
                            partEntry(kUuidD, sBase + R"(, "pipe": {"extendable": 1})") + "]}");
  EXPECT_TRUE(m.isExtendablePipe(uuid(kUuidA)));
  EXPECT_TRUE(m.isExtendablePipe(uuid(kUuidD))); // through its base
  EXPECT_EQ(m.getPipeBaseUuid(uuid(kUuidC)), uuid(kUuidA));
  EXPECT_EQ(m.getPipeBaseUuid(uuid(kUuidA)), uuid(kUuidA));
  // The base counts as its own first variation, followed by B and C in file order. D is not in the
  // list.
  EXPECT_EQ(m.getPipeVariationCount(uuid(kUuidA)), 3u);
  EXPECT_EQ(m.m_pipeVariantMap.at(uuid(kUuidA)),
            (std::vector<Uuid>{uuid(kUuidA), uuid(kUuidB), uuid(kUuidC)}));
  EXPECT_EQ(m.getPipeVariation(uuid(kUuidA), 2), uuid(kUuidC));
  // Asking through the base is the expected use, so nothing may have been logged before the next
  // call asks through a variation.
  EXPECT_TRUE(errors().size() == 0 || !errorContains("Base pipe item")) << allErrors();
  EXPECT_EQ(m.getPipeVariation(uuid(kUuidB), 1), uuid(kUuidB));
  EXPECT_TRUE(errorContains("Base pipe item shoud be used to get pipe variation"));
  // An index past the list is reported and does not read past it.
  EXPECT_EQ(m.getPipeVariation(uuid(kUuidA), 9), uuid(kUuidC));
  // Only the index past the end asserts; asking through a variation logs an error line instead.
  EXPECT_EQ(m_asserts->texts(), std::vector<std::string>{"uIndex < itr->second.size()"});
}

TEST_F(ShapePipeTest, PipesWithoutVariations) {
  ShapeManager& m = loadSet(R"({"partList": [)" +
                            partEntry(kUuidA, R"("baseUuid": "00000000-0000-0000-0000-000000000000")") +
                            ", " + partEntry(kUuidB) + "]}");
  EXPECT_TRUE(errorContains(std::string("Failed to parse baseUuid for {") + kUuidA + "}"));
  EXPECT_FALSE(m.isExtendablePipe(uuid(kUuidB)));
  // A part without variations counts as one and returns itself for index 0, so callers can loop
  // without a special case, though an error line is logged.
  EXPECT_EQ(m.getPipeVariationCount(uuid(kUuidB)), 1u);
  EXPECT_EQ(m.getPipeVariation(uuid(kUuidB), 0), uuid(kUuidB));
  EXPECT_TRUE(errorContains(std::string("Could not find extendable pipe for {") + kUuidB + "}"));
}

} // namespace

} // namespace shape_pipe_test
