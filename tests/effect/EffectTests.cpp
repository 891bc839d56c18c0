// Effect definitions, the effect manager's limits and start queues, handles, instances and the
// effect play records.
#include "effect/Effect.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"

#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "core/task/ThreadContext.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "support/TempDir.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <fstream>

#include <functional>
#include <limits>
#include <ostream>
#include <thread>

namespace effect_tests {

namespace {

// Parses with JsonCpp and records a failure without ending the test, because a function that
// returns a value cannot use ASSERT. On bad text the caller goes on with whatever the parser left
// in the value, so the first failure shown is the one to read.
Json::Value json(const std::string& sText) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(sText, value)) << sText;
  return value;
}

// Each test gets its own manager and log capture, so revisions, instance counts and list indices
// start fresh and log counts can be compared exactly.
class EffectTest : public ::testing::Test {
protected:
  // The name given here is the one the refusal lines quote, so the texts expected in the log must
  // use "test/effects.json" too.
  void read(const std::string& sSet) { m_effects.readEffectSet(json(sSet), "test/effects.json", false, 0); }
  // Looks a definition up by the hash of its name. If it is missing, the test is marked failed and
  // an empty static definition is returned, so the caller can go on comparing fields instead of
  // following a null pointer. Names that are expected to be refused are looked up through
  // getDefinition directly, since this helper would report them as failures.
  const EffectDefinition& definition(const char* szName) {
    const EffectDefinition* p = m_effects.getDefinition(nameHash(szName));
    EXPECT_TRUE(p) << szName;
    static EffectDefinition s_none;
    return p ? *p : s_none;
  }
  // A frame of the game: the instances' update, then the post-render step.
  void frame(float fDt = 0.025f) {
    // The scope may nest: several tests already hold a PreRend scope when they call this. The
    // order of the two calls matters to the queues: updateInstances starts what is ready, and
    // update then flips the queues, so something queued from another thread is seen by the
    // updateInstances of the following frame.
    ThreadContextScope context(ThreadContext::PreRend);
    m_effects.updateInstances(fDt);
    m_effects.update();
  }

  // Each offered set as "<name>@<list index>:<its first effect>", in the order offered.
  std::vector<std::string> shown() {
    // The index in each name is the set's lasting place among the raw lists, not its position in
    // the offered order, so the two can differ once a set was withdrawn and named again. Taking
    // front() requires each offered set to hold at least one effect.
    std::vector<std::string> vec;
    for (const EffectManager::EditorListName& name : m_effects.getEffectListNames())
      vec.push_back(name.sName + "@" + std::to_string(name.iIndex) + ":" +
                    m_effects.getEffectListRawNames(uint32_t(name.iIndex))->front().sName);
    return vec;
  }

  // Declared before the manager, so it is constructed first and destroyed last, and the capture
  // exists for the manager's whole life.
  LogCapture m_log{LogCapture::Asserts::Apart};
  EffectManager m_effects;
};

TEST_F(EffectTest, DefinitionsTakeTheirDistancesLimitsAndCurves) {
  // One set holds the good and the bad effects together, which also shows that a refused effect
  // does not take its neighbours with it. A null effectList, as in "huge", counts as an empty
  // list, while a missing one or a number refuses the effect.
  read(R"({
    "far": {"effectList": [], "maxDistance": 50},
    "backwards": {"effectList": [], "startDistance": 60, "stopDistance": 10},
    "huge": {"effectList": null, "maxInstances": 5000000000},
    "plain": {"effectList": []},
    "curved": {"effectList": [], "parameterList": {"a": 0},
               "parameterCurves": {"a": {"speed": 0, "loop": 2,
                                         "timeline": [{"time": 1, "value": 3, "easing": "easeInQuad"},
                                                      {"time": 1, "value": 4}]}}},
    "noList": {"maxInstances": 3},
    "notAList": {"effectList": 7},
    "badCurve": {"effectList": [], "parameterCurves": {"b": {}}},
    "badCount": {"effectList": [], "maxInstances": "many"}
  })");
  // A lone maxDistance sets both ends of the range. A start beyond the stop, 60 against 10, is not
  // refused: both fall back to 0 and the log says so.
  EXPECT_EQ(definition("far").fStartDistance, 50.0f);
  EXPECT_EQ(definition("far").fStopDistance, 50.0f);
  EXPECT_EQ(definition("backwards").fStartDistance, 0.0f);
  EXPECT_EQ(definition("backwards").fStopDistance, 0.0f);
  EXPECT_TRUE(m_log.contains("backwardsInvalid range for startDistance and stopDistance. Defaulting to 0"));
  // 5000000000 does not fit in 32 bits, so the limit stays at the largest value. Plain truncation
  // would have given 705032704.
  EXPECT_EQ(definition("huge").uMaxInstances, 4294967295u);
  EXPECT_EQ(definition("plain").uMaxInstances, 16384u);
  // Key times and the loop are divided by the speed when they are read. With speed 0 taken as
  // 0.01, the key at 1 lands at 1 / 0.01 = 100 and the loop of 2 becomes 200. Of two keys at the
  // same time the first is kept, hence the value 3 and not 4.
  const TimeValue& curve = definition("curved").mapCurves.at(nameHash("a"));
  ASSERT_EQ(curve.m_vecTimes.size(), 1u) << "the second key at the same time goes";
  EXPECT_FLOAT_EQ(curve.m_vecTimes[0], 100.0f) << "speed 0 counts as 0.01";
  EXPECT_FLOAT_EQ(curve.m_fLoopTime, 200.0f);
  EXPECT_EQ(curve.m_vecValues[0].asFloat(), 3.0f);
  for (const char* szRejected : {"noList", "notAList", "badCurve", "badCount"})
    EXPECT_FALSE(m_effects.getDefinition(nameHash(szRejected))) << szRejected;
  EXPECT_TRUE(m_log.contains("Missing json property 'effectList' effect: noList"));
  EXPECT_TRUE(m_log.contains("Json property 'effectList' not an array: notAList"));
  EXPECT_TRUE(m_log.contains("No parameter 'b' found in 'parameterList' effect: badCurve"));
  EXPECT_TRUE(m_log.contains("badCount")) << "a count of the wrong type names the effect";
  // Each refused effect gets exactly one line naming its file, besides the line that gives the
  // reason. The total of four afterwards proves that "backwards", which is only corrected, is not
  // reported as refused.
  for (const char* szRejected : {"noList", "notAList", "badCurve", "badCount"})
    EXPECT_EQ(m_log.count(std::string("Effect set 'test/effects.json': the effect '") + szRejected +
                          "' is refused"),
              1u)
        << "the file of " << szRejected << " is named";
  EXPECT_EQ(m_log.count("is refused"), 4u) << "only the refused ones";
}

TEST_F(EffectTest, PartsTakeTheirKindsNamesAndPlacement) {
  read(R"({"parts": {"parameterList": {"speed": 1}, "effectList": [
      {"type": "particle", "name": "dust", "particles": ["sparks"]},
      {"type": "audio", "name": ["a", "b"], "parameters": ["speed", "unknown"]},
      {"type": "light", "name": "Point"},
      {"type": "light"},
      {"type": "cameraTrack", "cameraTrack": [{"position": [0, 0, 0], "rotation": [0, 0, 0], "duration": 1},
                                              {"position": [1, 0, 0], "rotation": [0, 0, 0], "duration": 2},
                                              {"position": [2, 0, 0]},
                                              {"position": [3, 0, 0], "rotation": [0, 0, 0], "duration": 3}]},
      {"type": "particle", "direction": [0, 0, 0], "rotation": [90, 0, 0]},
      {"type": "particle", "direction": [1, 0, 0], "rotation": [0, 0, 90]},
      {"type": "particle", "parameters": {"speed": [{"condition": "greater", "value": 5, "name": "fast"},
                                                    {"condition": "less", "value": "slow"}]}}
  ]}})");
  // The parts keep the order of the JSON list, and faulty details drop out of a part without
  // dropping the part, so the indices below match the list above one to one.
  const std::vector<EffectPartDefinition>& parts = definition("parts").vecParts;
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_EQ(parts[0].eType, EffectPartType::Particle);
  // The single name and the entries of "particles" are joined into one list, the name first.
  EXPECT_EQ(parts[0].vecNames, (std::vector<std::string>{"dust", "sparks"}));
  EXPECT_EQ(parts[1].vecParameterNames, std::vector<std::string>{"speed"});
  EXPECT_TRUE(m_log.contains(
      "[EffectSystem] A part wants to use a parameter not defined in parameterList! effect: parts"));
  // Both old "light" entries are converted: the name "Point" gives a point light, and an entry
  // without a name gives a spot light. Each conversion logs its own line, hence the count of 2.
  EXPECT_EQ(parts[2].eType, EffectPartType::PointLight);
  EXPECT_EQ(parts[3].eType, EffectPartType::SpotLight);
  EXPECT_EQ(m_log.count("Legacy light definition found!"), 2u);
  // Four keys are listed, but the third has no rotation and is left out. The track then lasts 1 +
  // 2 = 3 seconds: a key's duration is the time to the next key, and the last key has none after
  // it.
  EXPECT_EQ(parts[4].vecCameraKeys.size(), 3u);
  EXPECT_FLOAT_EQ(parts[4].m_fDuration, 3.0f) << "the last key's duration does not count";
  EXPECT_TRUE(m_log.contains("Direction cant be zero! effect: parts"));
  EXPECT_EQ(parts[5].rotation, Quat(1, 0, 0, 0))
      << "a zero direction keeps the rotation, and rotation is not read";
  // The two inputs are chosen to tell which one was used. The direction +x carries +z onto +x, so
  // z.x is 1, while a turn of 90 degrees about z would leave +z where it is and give 0.
  const Vec3 z = parts[6].rotation * Vec3(0, 0, 1);
  EXPECT_NEAR(z.x, 1.0f, 1e-5f) << "the direction turns +z, and wins over rotation";
  // The second condition compares against a string and is dropped, leaving the one with the number
  // 5. It has no name either, yet the complaint about a missing name must not appear for it.
  ASSERT_EQ(parts[7].mapConditions.at(nameHash("speed")).size(), 1u);
  EXPECT_TRUE(m_log.contains("[EffectSystem] Parameter condition requires number but recived a ShortString"));
  EXPECT_TRUE(m_log.contains("[EffectSystem] Encountered a parameter with no name entry!") == false);
}

TEST_F(EffectTest, TheInstanceLimitHoldsUntilAnInstanceIsDone) {
  read(R"({"two": {"effectList": [{"type": "cameraShake", "duration": 0.05}], "maxInstances": 2}})");
  ThreadContextScope context(ThreadContext::PreRend);
  const uint64_t uHash = nameHash("two");
  // Position, velocity, rotation and scale are neutral here, since only the count of instances
  // matters. The result is null when the limit refuses the play.
  auto play = [&] {
    return m_effects.playEffectByHash(uHash, 0, 0, {}, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1), 0.0f);
  };
  // An instance counts against the limit from the play call on: no frame has run yet when the
  // third play is refused.
  EXPECT_TRUE(play());
  EXPECT_TRUE(play());
  EXPECT_FALSE(play()) << "two exist already";
  // Five frames of 0.025 s make 0.125 s, well past the shake's 0.05 s, so both instances have
  // started, ended and been let go before the next play.
  for (int i = 0; i < 5; ++i)
    frame();
  EXPECT_TRUE(m_effects.getLiveInstances().empty());
  EXPECT_TRUE(play());
}

// A set file read again after a save: only what changed is replaced, and instances still running
// keep counting against the new limit.
TEST_F(EffectTest, ASetFileReadAgainReplacesOnlyItsChangedEffectsAndKeepsTheirRunningInstancesCounted) {
  TempDir dir;
  const std::string sPath = (dir.path() / "set.json").string();
  // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
  // the file closed before the manager reads it.
  const auto write = [&](const char* szText) { std::ofstream(sPath) << szText; };
  write(R"({"two": {"effectList": [{"type": "cameraShake", "duration": 10}], "maxInstances": 2},
            "same": {"effectList": []}})");
  EXPECT_TRUE(m_effects.reloadEffectSetFile(sPath).empty()) << "a file the library never read is not read";
  EXPECT_FALSE(m_effects.hasEffect("two"));
  m_effects.loadEffectSetFile(sPath, false, 0);
  EXPECT_TRUE(m_effects.reloadEffectSetFile(sPath).empty()) << "nothing changed";
  EXPECT_EQ(definition("two").uRevision, 0u);

  // No frame runs in this test, so the instances that count are still queued. The limit therefore
  // has to carry over the reread for waiting instances as well.
  ThreadContextScope context(ThreadContext::PreRend);
  const auto play = [&] {
    return m_effects.playEffectByHash(nameHash("two"), 0, 0, {}, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1),
                                      0.0f) != nullptr;
  };
  EXPECT_TRUE(play());
  EXPECT_TRUE(play());
  // Only maxInstances of "two" differs. The reread must return that one name and raise that one
  // revision, while "same" stays at 0. With a limit of 3 and two instances counted, one more play
  // fits and the next is refused.
  write(R"({"two": {"effectList": [{"type": "cameraShake", "duration": 10}], "maxInstances": 3},
            "same": {"effectList": []}})");
  EXPECT_EQ(m_effects.reloadEffectSetFile(sPath), std::vector<std::string>{"two"});
  EXPECT_EQ(definition("two").uMaxInstances, 3u);
  EXPECT_EQ(definition("two").uRevision, 1u);
  EXPECT_EQ(definition("same").uRevision, 0u);
  EXPECT_TRUE(play()) << "the limit rose by one";
  EXPECT_FALSE(play()) << "the two running before still count";
}

// A set file read again with effects added or gone: the editor's list of the file becomes its
// members as they now are (the other set's list untouched), a gone effect is no longer defined but
// an instance queued before the reread still starts, and the lists' revision rises only when a list
// changed.
TEST_F(EffectTest, ASetFileReadAgainListsItsMembersAsTheyNowAreAndAGoneEffectIsNoLongerDefined) {
  TempDir dir;
  const std::string sPath = (dir.path() / "set.json").string();
  const std::string sOther = (dir.path() / "other.json").string();
  std::ofstream(sOther) << R"({"spark": {"effectList": []}})";
  // Each "{}" stands for an effect that runs for a while.
  const auto write = [&](const std::string& sText) {
    // Each # in the text becomes an effect with a ten-second camera shake, and each other
    // character is copied as it is. That keeps the case table short, and a plain {} stays an empty
    // object.
    std::string sFile;
    for (const char c : sText)
      sFile += c == '#' ? std::string(R"({"effectList": [{"type": "cameraShake", "duration": 10}]})")
                        : std::string(1, c);
    std::ofstream(sPath) << sFile;
  };
  // Reads the raw list, whose entries carry a position of their own. The positions must be
  // renumbered from 0 after each reread: adding "beam" in front moves "glow" from 0 to 1.
  const auto names = [&](uint32_t uList) {
    std::vector<std::string> vec;
    for (const EffectManager::EditorEntry& entry : *m_effects.getEffectListRawNames(uList))
      vec.push_back(entry.sName + "@" + std::to_string(entry.iPosition));
    return vec;
  };
  struct Case {
    const char* szWhat;
    const char* szFile;
    std::vector<std::string> vecListed;
    std::vector<std::string> vecRemoved;
    bool bListsChanged;
  };
  // The cases build on one another: each rereads the same file in the same manager and starts from
  // what the one before left. Reordering them or taking one out changes what the later ones should
  // expect.
  const Case arrCases[] = {
      {"unchanged", R"({"glow": #, "lamp": #})", {"glow@0", "lamp@1"}, {}, false},
      {"one added first", R"({"beam": #, "glow": #, "lamp": #})", {"beam@0", "glow@1", "lamp@2"}, {}, true},
      {"one gone", R"({"beam": #, "lamp": #})", {"beam@0", "lamp@1"}, {"glow"}, true},
      {"a refused one stays listed",
       R"({"beam": {"effectList": 3}, "lamp": #})",
       {"beam@0", "lamp@1"},
       {},
       false},
      {"all gone", R"({})", {}, {"beam", "lamp"}, true},
      {"one back in the emptied file", R"({"lamp": #})", {"lamp@0"}, {}, true},
  };
  write(R"({"glow": #, "lamp": #})");
  // The load order fixes the list indices used below: "other" becomes list 0 and the file under
  // test list 1.
  m_effects.loadEffectSetFile(sOther, true, 0);
  m_effects.loadEffectSetFile(sPath, true, nameHash("bulb"));
  ASSERT_EQ(m_effects.getEffectListCount(), 2u);
  ThreadContextScope context(ThreadContext::PreRend);
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szWhat);
    // An instance of each effect the file held, queued and not yet started.
    std::vector<std::shared_ptr<EffectInstance>> vecQueued;
    // The names are taken before the file is rewritten, so an effect that this case removes still
    // has an instance waiting. Its start afterwards shows that a queued instance does not depend
    // on the definition still being listed.
    for (const std::string& sName : m_effects.getEffectNames())
      if (sName != "spark")
        vecQueued.push_back(m_effects.playEffectByHash(nameHash(sName), 0, 0, {}, Vec3(0), Vec3(0),
                                                       Quat(1, 0, 0, 0), Vec3(1), 0.0f));
    const uint32_t uRevision = m_effects.getEffectListsRevision();
    write(test.szFile);
    std::vector<std::string> vecRemoved;
    m_effects.reloadEffectSetFile(sPath, &vecRemoved);
    EXPECT_EQ(names(1), test.vecListed);
    EXPECT_EQ(names(0), std::vector<std::string>{"spark@0"}) << "the other set's list";
    EXPECT_EQ(vecRemoved, test.vecRemoved);
    for (const std::string& sGone : test.vecRemoved)
      EXPECT_FALSE(m_effects.hasEffect(sGone)) << sGone;
    for (const std::string& sListed : test.vecListed) {
      const std::string sName = sListed.substr(0, sListed.find('@'));
      // In this case "beam" has an effectList that is a number. It stays in the list and is not
      // reported as removed, so whether it is still defined is left unchecked here.
      if (std::string(test.szWhat) != "a refused one stays listed") {
        EXPECT_TRUE(m_effects.hasEffect(sName)) << sName;
      }
      // The gizmo was given once, at the first load. Effects that joined the file later, such as
      // "beam", must get it from the reread as well.
      EXPECT_EQ(m_effects.getEditorGizmo(nameHash(sName)), nameHash("bulb")) << sName;
    }
    EXPECT_EQ(m_effects.getEffectListsRevision() != uRevision, test.bListsChanged);
    // Counted after the reread and before the frame, so the difference is exactly what the frame
    // starts. Instances from earlier cases are still alive, since their shakes last ten seconds
    // and each case advances the time by one frame.
    const size_t uLive = m_effects.getLiveInstances().size();
    frame();
    EXPECT_EQ(m_effects.getPendingStarts(), 0u);
    EXPECT_EQ(m_effects.getLiveInstances().size(), uLive + vecQueued.size())
        << "each instance queued before the reread started after it";
    for (const std::shared_ptr<EffectInstance>& pInstance : vecQueued)
      EXPECT_NE(pInstance, nullptr);
  }
}

// A set list saved again after loading: the set files it gained are read and shown after the
// sets there were, a file it names before the file exists is read once it does, and entries it
// lost or kept change nothing.
TEST_F(EffectTest, ASavedSetListReadsTheSetsItGainedAfterTheOthers) {
  TempDir dir;
  const std::string sList = (dir.path() / "list.json").string();
  const auto setPath = [&](const char* szStem) {
    return (dir.path() / (std::string(szStem) + ".json")).string();
  };
  const auto writeSet = [&](const char* szStem, const char* szEffect) {
    std::ofstream(setPath(szStem)) << "{\"" << szEffect << "\": {\"effectList\": []}}";
  };
  const auto writeList = [&](const std::vector<const char*>& vecStems) {
    std::string sText = R"({"effectSetList": [)";
    // The std::string around the middle piece is needed, because the separator chosen before it is
    // a plain character pointer and two of those cannot be added.
    for (size_t u = 0; u < vecStems.size(); ++u)
      sText += (u != 0 ? "," : "") + std::string(R"({"showInEditor": true, "path": ")") +
               setPath(vecStems[u]) + "\"}";
    std::ofstream(sList) << sText << "]}";
  };
  writeSet("a", "glow");
  writeSet("b", "beam");
  // The file of "b" already exists but is not named yet, so the first save that names it can read
  // it at once. "c" has no file until the case that writes it.
  writeList({"a"});
  EXPECT_EQ(m_effects.reloadEffectSetList(sList), 0u) << "a list the library never loaded is not read";
  // The second argument becomes the prefix of the offered names, followed by the stem of each set
  // file: "Lamps" and a.json give "Lamps - a".
  m_effects.loadEffectSetList(sList, "Lamps");
  ASSERT_EQ(shown(), std::vector<std::string>{"Lamps - a@0:glow"});
  struct Case {
    const char* szWhat;
    std::vector<const char*> vecList; // the list as saved
    const char* szWritten;            // a set file written before the save
    bool bListSaved;                  // else the written set file is what was saved
    size_t uRead;
    std::vector<std::string> vecShown;
  };
  // These cases also run in sequence on one manager. The number of files read counts real reads:
  // taking a set out or naming it again gives 0, since its effects are still defined.
  const Case arrCases[] = {
      {"saved unchanged", {"a"}, nullptr, true, 0, {"Lamps - a@0:glow"}},
      {"a set added", {"a", "b"}, nullptr, true, 1, {"Lamps - a@0:glow", "Lamps - b@1:beam"}},
      {"a set named before its file exists",
       {"a", "b", "c"},
       nullptr,
       true,
       0,
       {"Lamps - a@0:glow", "Lamps - b@1:beam"}},
      {"that file saved",
       {"a", "b", "c"},
       "c",
       false,
       1,
       {"Lamps - a@0:glow", "Lamps - b@1:beam", "Lamps - c@2:spark"}},
      {"a set taken out of the list",
       {"b", "c"},
       nullptr,
       true,
       0,
       {"Lamps - b@1:beam", "Lamps - c@2:spark"}},
      {"saved again without it", {"b", "c"}, nullptr, true, 0, {"Lamps - b@1:beam", "Lamps - c@2:spark"}},
      {"named again, in its old place",
       {"b", "c", "a"},
       nullptr,
       true,
       0,
       {"Lamps - b@1:beam", "Lamps - c@2:spark", "Lamps - a@0:glow"}},
  };
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szWhat);
    const uint32_t uRevision = m_effects.getEffectListsRevision();
    // Taken before anything is saved, so that the revision can be compared with whether the
    // offered names really changed. A save that names a file not yet there must leave both as they
    // were.
    const std::vector<std::string> vecShownBefore = shown();
    writeList(test.vecList);
    if (test.szWritten != nullptr) writeSet(test.szWritten, "spark");
    // Two entry points are used: a saved list is compared with what was loaded from it, while a
    // saved set file makes the manager try again the entries whose file it could not read before.
    EXPECT_EQ(test.bListSaved ? m_effects.reloadEffectSetList(sList) : m_effects.readNewListEntries(),
              test.uRead);
    EXPECT_EQ(shown(), test.vecShown);
    EXPECT_EQ(m_effects.getEffectListsRevision() != uRevision, vecShownBefore != test.vecShown)
        << "the revision tells the nodes' lists";
  }
  EXPECT_TRUE(m_effects.hasEffect("beam"));
  EXPECT_TRUE(m_effects.hasEffect("spark"));
  // The set of "glow" was out of the list for two saves and came back with 0 files read, so its
  // definition must have lasted through the time it was not offered.
  EXPECT_TRUE(m_effects.hasEffect("glow")) << "what a list takes out stays defined";
}

// A set file two lists name is one set of effects, offered under each list that shows it: a list
// saved with a file another list read already offers it after every other set without reading it
// anew, a list that takes a set out withdraws only its own offer, and a set named after one was taken
// out stands at its own list position.
TEST_F(EffectTest, ASetFileTwoListsNameIsReadOnceAndOfferedUnderEachList) {
  TempDir dir;
  const auto path = [&](const std::string& sStem) { return (dir.path() / (sStem + ".json")).string(); };
  const auto writeList = [&](const char* szList, const std::vector<const char*>& vecStems) {
    std::string sText = R"({"effectSetList": [)";
    for (size_t u = 0; u < vecStems.size(); ++u)
      sText += (u != 0 ? "," : "") + std::string(R"({"showInEditor": true, "path": ")") + path(vecStems[u]) +
               "\"}";
    std::ofstream(path(szList)) << sText << "]}";
  };
  // Five files are written, but the two lists name four of them at the start; "e" waits for the
  // case that adds it.
  const std::pair<const char*, const char*> arrSets[] = {
      {"a", "glow"}, {"b", "beam"}, {"c", "spark"}, {"d", "flare"}, {"e", "bolt"}};
  for (const auto& [szStem, szEffect] : arrSets)
    std::ofstream(path(szStem)) << "{\"" << szEffect << "\": {\"effectList\": [], \"maxInstances\": 4}}";
  writeList("game", {"a", "b", "c"});
  writeList("mod", {"d"});
  m_effects.loadEffectSetList(path("game"), "Game");
  m_effects.loadEffectSetList(path("mod"), "Mod");
  // List indices run on across the set lists: "game" takes 0 to 2, so the first set of "mod"
  // stands at 3.
  ASSERT_EQ(shown(), (std::vector<std::string>{"Game - a@0:glow", "Game - b@1:beam", "Game - c@2:spark",
                                               "Mod - d@3:flare"}));
  const uint64_t uGlow = nameHash("glow");
  // One instance of the four allowed is taken before any list is saved. The remaining 3 must then
  // hold through each case, whichever list offers or withdraws the set.
  ASSERT_NE(m_effects.playEffectByHash(uGlow, 0, 0, {}, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1), 0),
            nullptr);
  ASSERT_EQ(m_effects.getRemainingInstances(uGlow), 3u);

  struct Case {
    const char* szWhat;
    const char* szList; // the list saved
    std::vector<const char*> vecEntries;
    std::vector<std::string> vecShown;
  };
  // An index belongs to one offer, meaning a list together with a file. When "mod" also names "a"
  // it gets the new index 4, although "game" already shows that file at 0. An index left by a
  // withdrawn offer is not given to another: with 1 vacant, "e" still gets 5. An offer that
  // returns keeps its old index but goes to the end of the order, so 4 then stands after 5.
  const Case arrCases[] = {
      {"a set the other list read",
       "mod",
       {"d", "a"},
       {"Game - a@0:glow", "Game - b@1:beam", "Game - c@2:spark", "Mod - d@3:flare", "Mod - a@4:glow"}},
      {"a set taken out of one list",
       "game",
       {"a", "c"},
       {"Game - a@0:glow", "Game - c@2:spark", "Mod - d@3:flare", "Mod - a@4:glow"}},
      {"a new set while one is out",
       "game",
       {"a", "c", "e"},
       {"Game - a@0:glow", "Game - c@2:spark", "Mod - d@3:flare", "Mod - a@4:glow", "Game - e@5:bolt"}},
      {"the shared set taken out of one list only",
       "mod",
       {"d"},
       {"Game - a@0:glow", "Game - c@2:spark", "Mod - d@3:flare", "Game - e@5:bolt"}},
      {"named again under that list, in its old place",
       "mod",
       {"d", "a"},
       {"Game - a@0:glow", "Game - c@2:spark", "Mod - d@3:flare", "Game - e@5:bolt", "Mod - a@4:glow"}},
      {"a set the other list took out, named by this one",
       "mod",
       {"d", "a", "b"},
       {"Game - a@0:glow", "Game - c@2:spark", "Mod - d@3:flare", "Game - e@5:bolt", "Mod - a@4:glow",
        "Mod - b@6:beam"}},
  };
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.szWhat);
    const uint32_t uRevision = m_effects.getEffectListsRevision();
    writeList(test.szList, test.vecEntries);
    m_effects.reloadEffectSetList(path(test.szList));
    EXPECT_EQ(shown(), test.vecShown);
    // Unlike in the test for a single list, each case here changes the offered names, so the
    // revision must differ each time.
    EXPECT_NE(m_effects.getEffectListsRevision(), uRevision) << "the nodes' lists changed";
    EXPECT_EQ(m_effects.getRemainingInstances(uGlow), 3u) << "the shared set is not read anew";
  }
  ASSERT_NE(m_effects.getDefinition(uGlow), nullptr);
  EXPECT_EQ(m_effects.getDefinition(uGlow)->uRevision, 0u);
  // Index 1 still names the offer that "game" withdrew, although "mod" now offers the same file at
  // index 6.
  EXPECT_EQ(m_effects.getTakenOutSetName(1), "Game - b") << "still out of the list that took it out";
}

struct DroppedSharedSetCase {
  const char* szDropping; // the list saved without the shared file
  std::vector<std::string> vecShown;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const DroppedSharedSetCase& test, std::ostream* pOut) { *pOut << test.szDropping; }
// Combines the fixture with the parameter, so each value runs as a test of its own with a new
// manager and neither withdrawal affects the other.
class SharedSetFromTheStart : public EffectTest,
                              public ::testing::WithParamInterface<DroppedSharedSetCase> {};

// Two lists that name one set file from the start offer it under each; the effects are defined once
// and play the same whichever list shows them, and the list saved without the file withdraws only
// its own offer.
TEST_P(SharedSetFromTheStart, IsWithdrawnOnlyByTheListThatDropsIt) {
  const DroppedSharedSetCase& test = GetParam();
  TempDir dir;
  const auto path = [&](const std::string& sStem) { return (dir.path() / (sStem + ".json")).string(); };
  const auto writeList = [&](const std::string& sList, const std::vector<const char*>& vecStems) {
    std::string sText = R"({"effectSetList": [)";
    for (size_t u = 0; u < vecStems.size(); ++u)
      sText += (u != 0 ? "," : "") + std::string(R"({"showInEditor": true, "path": ")") + path(vecStems[u]) +
               "\"}";
    std::ofstream(path(sList)) << sText << "]}";
  };
  std::ofstream(path("a")) << R"({"glow": {"effectList": [], "maxInstances": 2}})";
  std::ofstream(path("b")) << R"({"beam": {"effectList": []}})";
  writeList("game", {"a", "b"});
  writeList("mod", {"a"});
  m_effects.loadEffectSetList(path("game"), "Game");
  m_effects.loadEffectSetList(path("mod"), "Mod");
  // The shared file has two offers, at 0 and at 2, while the effect names that follow list "glow"
  // once.
  ASSERT_EQ(shown(), (std::vector<std::string>{"Game - a@0:glow", "Game - b@1:beam", "Mod - a@2:glow"}));
  EXPECT_EQ(m_effects.getEffectNames(), (std::vector<std::string>{"beam", "glow"}));
  const uint64_t uGlow = nameHash("glow");
  ASSERT_NE(m_effects.playEffectByHash(uGlow, 0, 0, {}, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1), 0),
            nullptr);

  const bool bGame = std::string(test.szDropping) == "game";
  // Dropping the shared file leaves "game" with "b" and leaves "mod" with nothing, so the second
  // case also covers a list saved with no entries at all.
  writeList(test.szDropping, bGame ? std::vector<const char*>{"b"} : std::vector<const char*>{});
  m_effects.reloadEffectSetList(path(test.szDropping));
  EXPECT_EQ(shown(), test.vecShown);
  EXPECT_TRUE(m_effects.hasEffect("glow"));
  EXPECT_EQ(m_effects.getRemainingInstances(uGlow), 1u) << "its playing instance still counts";
}

// The dropped list's name becomes part of the test name, so it must be unique among the values and
// made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Sets, SharedSetFromTheStart,
    ::testing::Values(DroppedSharedSetCase{"mod", {"Game - a@0:glow", "Game - b@1:beam"}},
                      DroppedSharedSetCase{"game", {"Game - b@1:beam", "Mod - a@2:glow"}}),
    NameField<&DroppedSharedSetCase::szDropping>());

TEST_F(EffectTest, PlaysFromOtherThreadsStartAfterTheNextFlip) {
  read(R"({"e": {"effectList": [{"type": "cameraShake"}]}})");
  const uint64_t uHash = nameHash("e");
  // The worker has no thread context of its own, so its play goes into the queue for other
  // threads. Joining it before the first update makes sure the play is queued by then, and the
  // empty result below cannot come from a late thread.
  std::thread worker(
      [&] { m_effects.playEffectByHash(uHash, 0, 0, {}, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1), 0); });
  worker.join();
  {
    ThreadContextScope context(ThreadContext::PreRend);
    m_effects.updateInstances(0.025f);
  }
  EXPECT_TRUE(m_effects.getLiveInstances().empty()) << "not before the flip";
  // This is the flip: the worker's play becomes ready here, and the next updateInstances starts
  // it.
  m_effects.update();
  {
    ThreadContextScope context(ThreadContext::PreRend);
    m_effects.updateInstances(0.025f);
  }
  EXPECT_EQ(m_effects.getLiveInstances().size(), 1u);
  // A main-thread play between the update and the flip starts two updates later.
  {
    ThreadContextScope context(ThreadContext::Synchronized);
    m_effects.playEffectByHash(uHash, 0, 0, {}, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1), 0);
  }
  // This update alone does not make the play ready. The first frame's updateInstances still finds
  // one instance, that frame's update makes the second ready, and the second frame starts it.
  m_effects.update();
  frame();
  EXPECT_EQ(m_effects.getLiveInstances().size(), 1u);
  frame();
  EXPECT_EQ(m_effects.getLiveInstances().size(), 2u);
}

TEST_F(EffectTest, HandlesStopByTheirFirstRequestAndGetNewIds) {
  read(R"({"e": {"effectList": [{"type": "cameraShake"}]}})");
  std::shared_ptr<Effect> a = m_effects.createEffect("e", 0, 0, EffectHost::None, -1);
  // An unknown name is logged but still gives a handle, which takes the next id like any other.
  // Callers therefore get an object to work with and not null.
  std::shared_ptr<Effect> b = m_effects.createEffect("nothing", 0, 0, EffectHost::None, -1);
  EXPECT_TRUE(m_log.contains("Effect not found: 'nothing'"));
  EXPECT_EQ(b->getId(), a->getId() + 1);
  {
    ThreadContextScope context(ThreadContext::PreRend);
    a->start(0.0f);
  }
  EXPECT_TRUE(a->isPlaying());
  // Both requests are made before a frame runs. The later, gentler stop must not weaken the
  // immediate one, and the handle reports that it is not playing as soon as a stop is requested.
  a->stopImmediate();
  a->stop();
  EXPECT_EQ(a->getInstanceFlags()[0], Effect::Flag_StopImmediate) << "the first request wins";
  EXPECT_FALSE(a->isPlaying());
  frame();
  frame();
  EXPECT_TRUE(a->getInstances().empty());
  // Destroying marks the handle, and the manager lets go of it during the next frame. The local
  // pointer keeps the object alive, so its id can still be read for the lookup.
  b->destroy();
  frame();
  EXPECT_FALSE(m_effects.getEffect(b->getId()));
}

TEST_F(EffectTest, DistancesStartAndStopAnEffectWithHysteresis) {
  read(R"({"e": {"effectList": [{"type": "cameraShake"}], "startDistance": 10, "stopDistance": 20}})");
  std::shared_ptr<Effect> p = m_effects.createEffect("e", 0, 0, EffectHost::None, -1);
  ThreadContextScope context(ThreadContext::PreRend);
  p->setAutoPlay(true);
  // With start 10 and stop 20 the same distance of 15 gives two answers: it does not start an
  // effect that is silent, and it does not stop one that is playing. The gap keeps an effect from
  // flickering when the distance hovers around one limit.
  p->updateDistance(Vec3(15, 0, 0));
  EXPECT_FALSE(p->isPlaying()) << "between the two: nothing changes";
  p->updateDistance(Vec3(5, 0, 0));
  EXPECT_TRUE(p->isPlaying());
  p->updateDistance(Vec3(15, 0, 0));
  EXPECT_TRUE(p->isPlaying());
  p->updateDistance(Vec3(25, 0, 0));
  EXPECT_FALSE(p->isPlaying());
  // Auto play is switched off while the effect is stopped by its distance, and an update runs in
  // between. Coming back to 5 must still resume it, which tells a stop by distance from a stop
  // that was asked for.
  p->setAutoPlay(false);
  p->update();
  p->updateDistance(Vec3(5, 0, 0));
  EXPECT_TRUE(p->isPlaying()) << "stopped by distance, it comes back without auto play";
}

// A camera track moves the camera along the Bezier curve of each key, its tangents and the next
// key, and turns it along the same curve of their rotations the shorter way.
TEST_F(EffectTest, ACameraTrackFollowsTheCurveOfItsKeysAndTangents) {
  struct Row {
    const char* szWhat;
    const char* szTrack;
    float fElapsed;
    Vec3 position;
    float fTurnDegrees; // about +z, of the camera's rotation
  };
  // No key gives a duration, so each segment takes one second and 1.5 is the middle of the second
  // one. The tangent row at 0.5 weighs its three points by 0.25, 0.5 and 0.25: x = 0.5 * 2 + 0.25
  // * 4 = 2 and y = 0.5 * 4 = 2. From -80 to 120 degrees the shorter way goes 160 degrees
  // backwards, so its middle is -160; the long way would give 20.
  const Row arrRows[] = {
      {"two keys blend straight",
       R"([{"position": [0, 0, 0], "rotation": [0, 0, 0]}, {"position": [4, 0, 0], "rotation": [0, 0, 90]}])",
       0.25f, Vec3(1, 0, 0), 22.5f},
      {"a tangent pulls the curve",
       R"([{"position": [0, 0, 0], "rotation": [0, 0, 0],
            "tangents": [{"position": [2, 4, 0], "rotation": [0, 0, 90]}]},
           {"position": [4, 0, 0], "rotation": [0, 0, 0]}])",
       0.5f, Vec3(2, 2, 0), 45.0f},
      {"rotations turn the shorter way",
       R"([{"position": [0, 0, 0], "rotation": [0, 0, -80]}, {"position": [0, 0, 0], "rotation": [0, 0, 120]}])",
       0.5f, Vec3(0, 0, 0), -160.0f},
      {"the second key's segment",
       R"([{"position": [0, 0, 0], "rotation": [0, 0, 0]}, {"position": [4, 0, 0], "rotation": [0, 0, 0]},
           {"position": [4, 4, 0], "rotation": [0, 0, 60]}])",
       1.5f, Vec3(4, 2, 0), 30.0f},
  };
  for (const Row& row : arrRows) {
    SCOPED_TRACE(row.szWhat);
    // Each row needs a name of its own, since all rows share one manager and the tracks of earlier
    // rows may still be live.
    const std::string sName = std::string("track ") + row.szWhat;
    read(R"({")" + sName + R"(": {"effectList": [{"type": "cameraTrack", "cameraTrack": )" + row.szTrack +
         "}]}}");
    ThreadContextScope context(ThreadContext::PreRend);
    std::shared_ptr<Effect> p = m_effects.createEffect(sName, 0, 0, EffectHost::None, -1);
    p->start(0.0f);
    // One update both starts the instance and advances it by the whole elapsed time, so the camera
    // is read at exactly that point of the track.
    m_effects.updateInstances(row.fElapsed);
    const auto& vecLive = m_effects.getLiveInstances();
    // The instance is looked up by its name hash and not taken as the first, because an earlier
    // row's track may stand before it.
    const auto it = std::find_if(vecLive.begin(), vecLive.end(),
                                 [&](const auto& pLive) { return pLive->getNameHash() == nameHash(sName); });
    ASSERT_NE(it, vecLive.end());
    const EffectInstance& instance = **it;
    ASSERT_TRUE(instance.hasActiveCamera());
    const Vec3 at = instance.getCameraPosition();
    EXPECT_NEAR(glm::distance(at, row.position), 0.0f, 1e-4f) << at.x << " " << at.y << " " << at.z;
    // Compares where the rotation sends +x, not the quaternions themselves: a quaternion and its
    // negative are the same turn but would compare as different. A turn about +z takes +x to (cos,
    // sin).
    const Vec3 x = instance.getCameraRotation() * Vec3(1, 0, 0);
    const float fRadians = glm::radians(row.fTurnDegrees);
    EXPECT_NEAR(x.x, std::cos(fRadians), 1e-4f);
    EXPECT_NEAR(x.y, std::sin(fRadians), 1e-4f);
    EXPECT_NEAR(glm::length(instance.getCameraRotation()), 1.0f, 1e-5f);
  }
}

TEST_F(EffectTest, CurvesDriveParametersUntilTheyAreSet) {
  read(R"({"e": {"effectList": [{"type": "cameraShake"}], "parameterList": {"a": 7},
                 "parameterCurves": {"a": {"loop": 1, "timeline": [{"time": 0, "value": 0},
                                                                    {"time": 1, "value": 1}]}}}})");
  ThreadContextScope context(ThreadContext::PreRend);
  std::shared_ptr<Effect> p = m_effects.createEffect("e", 0, 0, EffectHost::None, -1);
  // The effect starts 2 s into its time, and the update adds 0.25 s. On a loop of 1 s, 2.25 wraps
  // to 0.25, and the curve from 0 to 1 gives 0.25 there; the listed default of 7 is overridden.
  p->start(2.0f);
  m_effects.updateInstances(0.25f);
  ASSERT_EQ(m_effects.getLiveInstances().size(), 1u);
  const EffectInstance& instance = *m_effects.getLiveInstances()[0];
  EXPECT_NEAR(instance.getParameters().at(nameHash("a")).asFloat(), 0.25f, 1e-5f) << "2.25 s on a 1 s loop";
  // At 2.5 s the curve would give 0.5, so reading 9 proves that the value set by hand replaced the
  // curve and was not just written over it for a moment.
  p->setParameter(nameHash("a"), ParamValue::makeFloat(9.0f));
  m_effects.updateInstances(0.25f);
  EXPECT_EQ(instance.getParameters().at(nameHash("a")).asFloat(), 9.0f)
      << "set, it no longer follows its curve";
}

TEST_F(EffectTest, PartsActivateAfterTheirDelayAndNamesFollowConditions) {
  read(R"({"e": {"parameterList": {"speed": 0}, "effectList": [
      {"type": "cameraShake", "delay": 0.05, "duration": 1},
      {"type": "particle", "name": "slow",
       "parameters": {"speed": [{"condition": "greater", "value": 5, "name": "fast"}]}}]}})");
  ThreadContextScope context(ThreadContext::PreRend);
  std::shared_ptr<Effect> p = m_effects.createEffect("e", 0, 0, EffectHost::None, -1);
  p->start(0.0f);
  // The delay of 0.05 s is met by updates of 0.025 s: the time is 0.025 after the first, 0.05
  // after the second, which is not yet past the delay, and 0.075 after the third, when the shake
  // begins.
  m_effects.updateInstances(0.025f);
  const EffectInstance& instance = *m_effects.getLiveInstances()[0];
  EXPECT_EQ(instance.getCameraShakes().size(), 0u);
  ASSERT_EQ(instance.getParticles().size(), 1u);
  EXPECT_EQ(instance.getParticles()[0].data.sCurrentName, "slow");
  m_effects.updateInstances(0.025f);
  EXPECT_EQ(instance.getCameraShakes().size(), 0u) << "a delay equal to the time waits one more frame";
  m_effects.updateInstances(0.025f);
  EXPECT_EQ(instance.getCameraShakes().size(), 1u);
  // A part's name is chosen again during updates, not just at its start: 6 is greater than 5, so
  // the running particle part changes from "slow" to "fast".
  p->setParameter(nameHash("speed"), ParamValue::makeFloat(6.0f));
  m_effects.updateInstances(0.025f);
  EXPECT_EQ(instance.getParticles()[0].data.sCurrentName, "fast");
}

// ---- effect play records ----

TEST(EffectPlayRecords, TheRecordCarriesOnlyWhatDiffersFromTheDefaults) {
  BitStream bare;
  ASSERT_TRUE(EffectManager::writePlayRecord(bare, 1, 2, {}, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1)));
  // The smallest record is 64 bits of name hash, 16 of world id and 8 of flags: 88 bits. Values
  // equal to their defaults are left out, and a flag bit marks each one that is present.
  EXPECT_EQ(bare.GetNumberOfBitsUsed(), 88u);

  BitStream placed;
  ASSERT_TRUE(
      EffectManager::writePlayRecord(placed, 1, 2, {}, Vec3(1, 2, 3), Vec3(0), Quat(1, 0, 0, 0), Vec3(1)));
  ASSERT_EQ(placed.GetNumberOfBitsUsed(), 88u + 96u);
  const uint8_t* p = placed.GetData();
  // Byte 10 holds the flags, after 8 bytes of hash and 2 of world id. The position's bit is the
  // lowest, and its three floats begin at byte 11.
  EXPECT_EQ(p[10], 0x01);
  // z, y, x as big-endian floats: 3, 2, 1.
  const uint8_t arrExpected[12] = {0x40, 0x40, 0, 0, 0x40, 0, 0, 0, 0x3F, 0x80, 0, 0};
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(p[11 + i], arrExpected[i]) << i;

  LogCapture log{LogCapture::Asserts::Apart};
  // The count is sent in 16 bits, and its largest value, 65535, is itself refused. Taking one
  // entry away gives 65534, the most that can be sent.
  ParamList many(65535, {1, ParamValue::makeBool(true)});
  BitStream refused;
  EXPECT_FALSE(
      EffectManager::writePlayRecord(refused, 9, 0, many, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1)));
  EXPECT_TRUE(log.contains("Failed to serialize effect messaged, with many parameters. hash: 9"));
  many.pop_back();
  BitStream sent;
  EXPECT_TRUE(EffectManager::writePlayRecord(sent, 9, 0, many, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), Vec3(1)));
}

TEST(EffectPlayRecords, ANetworkedPlayReachesTheSendersOwnReceiveStreamOnceWithItsValues) {
  LogCapture log{LogCapture::Asserts::Apart};
  MessageManager messages;
  messages.setServerUser(7);
  RecordingSend send;
  // The manager of effects reaches the messages through this global, so it is set before the block
  // constructs one. The block ends that object's life while the messages still exist, and the
  // pointer is cleared after it.
  g_rigworkMessageManager = &messages;
  {
    EffectManager effects;
    effects.readEffectSet(json(R"({"boom": {"effectList": [{"type": "cameraShake"}]}})"), "x.json", false, 0);
    PlayedEffect played;
    played.uNameHash = nameHash("boom");
    played.uWorldId = 3;
    played.position = Vec3(1, 2, 3);
    played.rotation = glm::angleAxis(0.5f, Vec3(0, 0, 1));
    // The same name is given twice on purpose: both values travel in the record, and the receiver
    // keeps the later one, 2.
    played.vecParams = {{nameHash("p"), 1.0f}, {nameHash("p"), 2.0f}, {nameHash("c"), Vec4(1, 0, 0, 1)}};
    ASSERT_TRUE(effects.playEffectNetworked(played));
    PlayedEffect unknown;
    unknown.uNameHash = nameHash("unknown");
    EXPECT_FALSE(effects.playEffectNetworked(unknown));
    EXPECT_TRUE(log.contains("Failed to network play effect with hash name: '"));
    ThreadContextScope context(ThreadContext::PreRend);
    effects.updateInstances(0.025f);
    EXPECT_TRUE(effects.getLiveInstances().empty()) << "the sender plays it only as it arrives";
    // The client flush sends the broadcast stream to the host and puts it into the local one.
    messages.writeClientMessages(send);
    // Stands in for the receiving side: dispatching the local stream hands the record to the
    // effects, and the next update starts it. The stream is reset afterwards so that a further
    // dispatch would not play it a second time.
    messages.dispatch(messages.getLocalStream());
    messages.getLocalStream().Reset();
    effects.updateInstances(0.025f);
    ASSERT_EQ(effects.getLiveInstances().size(), 1u);
    const EffectInstance& instance = *effects.getLiveInstances()[0];
    EXPECT_EQ(instance.getWorldId(), 3);
    EXPECT_EQ(instance.getPosition(), Vec3(1, 2, 3));
    // The rotation is compared with a tolerance, as it need not come back from the record bit for
    // bit. A dot product near 1 means the same turn with the same sign.
    EXPECT_NEAR(glm::dot(instance.getRotation(), played.rotation), 1.0f, 1e-6f);
    EXPECT_EQ(instance.getParameters().at(nameHash("p")).asFloat(), 2.0f) << "the later of a name counts";
    EXPECT_EQ(instance.getParameters().at(nameHash("c")).asVec4(Vec4(0)), Vec4(1, 0, 0, 1));
  }
  g_rigworkMessageManager = nullptr;
}

// What a peer sends is bounded before it reaches the effect: a record whose parameter is cut
// short, of no known type, or not a finite number within the bound plays nothing and says so.
TEST(EffectPlayRecords, APeersRecordWithABadParameterPlaysNothingAndIsLogged) {
  const uint64_t uBoom = nameHash("boom"), uParameter = nameHash("Size");
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  // The record's head with the parameters flag, and its count.
  auto head = [&](BitStream& stream, uint16_t uCount) {
    stream.Write<uint64_t>(uBoom);
    stream.Write<uint16_t>(3);
    stream.Write<uint8_t>(0x10);
    stream.Write<uint16_t>(uCount);
  };
  // Gives back a writer for a record with one parameter. The value and the name hash are copied
  // into it, but head is held by reference, so the writers must not outlive this test's body.
  auto withValue = [&](const ParamValue& value) {
    return [value, &head, uParameter](BitStream& stream) {
      head(stream, 1);
      stream.Write<uint64_t>(uParameter);
      value.serialize(stream);
    };
  };
  struct Row {
    const char* szName;
    std::function<void(BitStream&)> fnWrite;
    bool bPlays;
  };
  // The bound on a number's size includes 10 million itself: a vector with 1e7 and -1e7 plays,
  // while -2e7 is refused. One bad component is enough to refuse a vector or a colour.
  const Row rows[] = {
      {"a finite float", withValue(ParamValue::makeFloat(2.5f)), true},
      {"a vector at the bound", withValue(ParamValue::makeVec3(Vec3(1e7f, -1e7f, 0))), true},
      {"a float that is no number", withValue(ParamValue::makeFloat(fNaN)), false},
      {"a float past the bound", withValue(ParamValue::makeFloat(1e30f)), false},
      {"an infinite colour channel", withValue(ParamValue::makeColor(Vec4(1, fInf, 0, 1))), false},
      {"a vector past the bound", withValue(ParamValue::makeVec2(Vec2(0, -2e7f))), false},
      {"a value of no known type",
       [&](BitStream& stream) {
         head(stream, 1);
         stream.Write<uint64_t>(uParameter);
         stream.Write<uint8_t>(99);
         // Four bytes follow the unknown type, so the record does not end right at the type byte.
         stream.Write<uint32_t>(0);
       },
       false},
      {"two announced and one sent",
       [&](BitStream& stream) {
         // Two parameters are announced and the stream ends after the first. The whole record is
         // dropped, and the valid first value does not lead to a play.
         head(stream, 2);
         stream.Write<uint64_t>(uParameter);
         ParamValue::makeFloat(1.0f).serialize(stream);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // A new capture and a new manager for each row, so the counts of log lines and live instances
    // belong to that row alone.
    LogCapture log{LogCapture::Asserts::Apart};
    EffectManager effects;
    effects.readEffectSet(json(R"({"boom": {"effectList": [{"type": "cameraShake"}]}})"), "x.json", false, 0);
    ThreadContextScope context(ThreadContext::PreRend);
    effects.updateInstances(0.025f);
    BitStream record;
    row.fnWrite(record);
    // The record is handed straight to the receiver, without a message manager. Within the PreRend
    // scope an accepted one is started by the next updateInstances, with no flip in between.
    effects.onPlayMessage(record);
    effects.updateInstances(0.025f);
    EXPECT_EQ(effects.getLiveInstances().size(), row.bPlays ? 1u : 0u) << log.all();
    // A refused record leaves exactly one line with the effect's hash, and an accepted one leaves
    // none. Asserts are captured apart, which lets the check below tell a logged refusal from a
    // failed assertion.
    EXPECT_EQ(log.count("Dropped an effect play record for hash " + std::to_string(uBoom)),
              row.bPlays ? 0u : 1u);
    EXPECT_TRUE(log.asserts().empty()) << "bad input is no programming fault";
  }
}

} // namespace

} // namespace effect_tests
