// The structural edits of the particle system document, within and at its limits.
#include "Sparkbench/ParticleSystemData.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <functional>

namespace particle_edit_tests {

using namespace ParticleForms;

namespace {

// A document of roots named by the letters of sNames ("a", "b", ...), each with the category given.
struct Edits : ::testing::Test {
  ParticleSystemData document;
  // Lives as long as the fixture, so it covers the whole test. The limits test opens its own
  // capture inside it for each case.
  LogCapture log;

  // An ASSERT in a helper leaves only the helper. If a read fails here, the test is marked as
  // failed but its body still goes on.
  void load(const std::string& sEmitters) {
    Json::Value root;
    Json::Reader().parse(R"({"system": {"emitters": )" + sEmitters + "}}", root);
    std::string sError;
    ASSERT_TRUE(document.readJson(root, sError)) << sError;
  }
  // Asked for again on every use. An edit writes the document and reads it back, so a reference or
  // pointer kept from before an edit may point at emitters that no longer exist.
  std::vector<EmitterData>& roots() { return document.getSystem()->emitters; }
  // Returns null when no emitter has the guid; the guid of an effect counts as none.
  EmitterData* find(int32_t iGuid) { return findEmitterByGuid(roots(), iGuid); }
  // Shortens a list to the first letter of each name so that order can be compared as one string.
  // An emitter called "no name" shows up as "n".
  std::string names(const std::vector<EmitterData>& list) {
    std::string s;
    for (const EmitterData& e : list)
      s += e.name.substr(0, 1);
    return s;
  }
  static std::string many(const std::string& sItem, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i)
      s += (i ? "," : "") + sItem;
    return s + "]";
  }
};

} // namespace

TEST_F(Edits, LoadNewGivesOneDefaultRootEmitter) {
  // Two roots are loaded first, so a loadNew that added to the document instead of replacing it
  // would leave three.
  load(R"([{"name": "a"}, {"name": "b"}])");
  document.loadNew();
  ASSERT_EQ(roots().size(), 1u);
  EXPECT_EQ(roots()[0].name, "no name");
  EXPECT_EQ(roots()[0].emissionRate, 10);
  EXPECT_FLOAT_EQ(roots()[0].duration, 1.0f);
}

// The creating edits report the guid the new item has once the document is read back, so that the
// interface selects the new item (and not whatever else ends up with the guid counted beforehand).
TEST_F(Edits, NewItemsAreFoundByTheGuidReported) {
  // The guids after this read are a 0, s 1, b 2 and the Color effect 3.
  load(R"([{"name": "a", "sub": [{"name": "s"}]}, {"name": "b", "effects": [{"name": "Color"}]}])");
  int32_t iGuid = -1;
  ASSERT_TRUE(document.newRootEmitter(iGuid));
  EXPECT_EQ(find(iGuid), &roots().back());
  EXPECT_EQ(roots().back().name, "no name");

  const int32_t iParent = roots()[0].guid;
  // The new sub-emitter is numbered right after "s", so it becomes 2, and b, its effect and the
  // new root move up to 3, 4 and 5. The next free number before the edit was 5, which now belongs
  // to the root; this is the mix-up the reported guid avoids.
  ASSERT_TRUE(document.newSubEmitter(iParent, iGuid));
  ASSERT_EQ(roots()[0].subEmitters.size(), 2u);
  EXPECT_EQ(find(iGuid), &roots()[0].subEmitters[1]);
  EXPECT_TRUE(find(iGuid)->isSubEmitter);
  // A new sub-emitter starts with the rate of a missing key, 1, not with the 10 of a new root.
  EXPECT_EQ(find(iGuid)->emissionRate, 1);

  // The guid of "b" is looked up again here because the edit before it renumbered everything
  // behind the new sub-emitter.
  ASSERT_TRUE(document.newEffect(roots()[1].guid, "Scale", iGuid));
  ASSERT_EQ(roots()[1].effects.size(), 2u);
  // Compared directly, since find() looks only at emitters and would return null for an effect's
  // guid.
  EXPECT_EQ(roots()[1].effects[1]->guid, iGuid);
  EXPECT_EQ(roots()[1].effects[1]->name, "Scale");

  ASSERT_TRUE(document.duplicateEmitter(roots()[0].subEmitters[0].guid, iGuid));
  ASSERT_EQ(roots()[0].subEmitters.size(), 3u) << "a sub-emitter's copy goes last among its siblings";
  EXPECT_EQ(find(iGuid), &roots()[0].subEmitters[2]);
  EXPECT_EQ(find(iGuid)->name, "s");

  ASSERT_TRUE(document.duplicateEmitter(roots()[0].guid, iGuid));
  EXPECT_EQ(find(iGuid), &roots().back()) << "a root's copy goes last among the roots";
  EXPECT_EQ(roots().back().subEmitters.size(), 3u);
  // In order: a, b, the new root "no name", and the copy of a.
  EXPECT_EQ(names(roots()), "abna");
}

TEST_F(Edits, CopyThenPasteTwiceGivesTwoEqualRoots) {
  load(R"([{"name": "a", "emission_rate": 3, "sub": [{"name": "s"}], "effects": [{"name": "Pose"}]},
           {"name": "b"}])");
  document.copyEmitter(roots()[0].guid);
  // The copy carries -1 in place of its old guid, so it cannot be taken for the emitter it came
  // from.
  EXPECT_EQ(emitterClipboard()["guid"].asInt(), -1);
  int32_t iFirst = -1, iSecond = -1;
  document.pasteEmitter(iFirst);
  // Pasting leaves the clipboard as it was, so it can be repeated. The second copy goes behind the
  // first, so iFirst stays valid.
  document.pasteEmitter(iSecond);
  ASSERT_EQ(roots().size(), 4u);
  EXPECT_EQ(find(iFirst), &roots()[2]);
  EXPECT_EQ(find(iSecond), &roots()[3]);
  for (size_t i : {2, 3}) {
    EXPECT_EQ(roots()[i].name, "a");
    EXPECT_EQ(roots()[i].emissionRate, 3);
    EXPECT_EQ(roots()[i].subEmitters.size(), 1u);
    EXPECT_TRUE(hasEffectNamed(&roots()[i], "Pose"));
  }
  Json::Value a = document.writeEmitterJson(roots()[0]), c = document.writeEmitterJson(roots()[3]);
  // Guids are unique within a document and so must differ between original and copy. They are
  // removed at every level before the rest is compared.
  a.removeMember("guid"), c.removeMember("guid");
  a["sub"][0].removeMember("guid"), c["sub"][0].removeMember("guid");
  a["effects"][0].removeMember("guid"), c["effects"][0].removeMember("guid");
  EXPECT_EQ(a, c);

  // The clipboard is shared by all documents and tests, so it is emptied explicitly here.
  emitterClipboard() = Json::Value();
  document.pasteEmitter(iFirst);
  EXPECT_EQ(find(iFirst)->name, "no name") << "an empty clipboard pastes a default emitter";

  // The clipboard is null at this point, and trying to copy a sub-emitter must leave it null.
  document.copyEmitter(roots()[0].subEmitters[0].guid);
  EXPECT_TRUE(emitterClipboard().isNull()) << "only roots are copied";
}

// Each edit at and past the document's limits.
TEST_F(Edits, EditsAtAndPastTheLimits) {
  struct Case {
    const char* szName;
    std::string sEmitters;
    // Returns whether the edit succeeded and sets the guid it reports, so that edits with
    // different signatures fit one table.
    std::function<bool(ParticleSystemData&, int32_t&)> edit;
    bool bResult;
    size_t uRoots;
    // Null means that no message is looked for, not that the edit must be silent.
    const char* szWarning;
  };
  auto guidOfRoot = [](ParticleSystemData& d, size_t i) { return d.getSystem()->emitters[i].guid; };
  // Follows the first sub-emitter down to the last one, whose guid is where the depth cases try to
  // add another.
  auto deepest = [](ParticleSystemData& d) {
    const EmitterData* p = &d.getSystem()->emitters[0];
    while (!p->subEmitters.empty())
      p = &p->subEmitters[0];
    return p->guid;
  };
  // Four levels below the root, already the limit, so one more is refused. The shorter chain below
  // has three, so one more is the fourth and fits.
  const std::string sChain4 = R"([{"sub": [{"sub": [{"sub": [{"sub": [{}]}]}]}]}])";
  const std::string sChain3 = R"([{"sub": [{"sub": [{"sub": [{}]}]}]}])";
  // The cases come mostly in pairs around a limit: with 31 roots loaded the new one is the 32nd
  // and is accepted, with 32 loaded it is refused and the count stays at 32. The last three use
  // guid 99, which no emitter in their document has.
  const Case arrCases[] = {
      {"31st root", many("{}", 31), [](ParticleSystemData& d, int32_t& g) { return d.newRootEmitter(g); },
       true, 32, nullptr},
      {"33rd root", many("{}", 32), [](ParticleSystemData& d, int32_t& g) { return d.newRootEmitter(g); },
       false, 32, nullptr},
      {"8th sub", "[{\"sub\": " + many("{}", 7) + "}]",
       [&](ParticleSystemData& d, int32_t& g) { return d.newSubEmitter(guidOfRoot(d, 0), g); }, true, 1,
       nullptr},
      {"9th sub", "[{\"sub\": " + many("{}", 8) + "}]",
       [&](ParticleSystemData& d, int32_t& g) { return d.newSubEmitter(guidOfRoot(d, 0), g); }, false, 1,
       "max 8 sub emitters."},
      {"sub at depth 4", sChain3,
       [&](ParticleSystemData& d, int32_t& g) { return d.newSubEmitter(deepest(d), g); }, true, 1, nullptr},
      {"sub at depth 5", sChain4,
       [&](ParticleSystemData& d, int32_t& g) { return d.newSubEmitter(deepest(d), g); }, false, 1,
       "max 4 sub emitter depth."},
      {"16th effect", "[{\"effects\": " + many(R"({"name": "Color"})", 15) + "}]",
       [&](ParticleSystemData& d, int32_t& g) { return d.newEffect(guidOfRoot(d, 0), "Cutoff", g); }, true, 1,
       nullptr},
      {"17th effect", "[{\"effects\": " + many(R"({"name": "Color"})", 16) + "}]",
       [&](ParticleSystemData& d, int32_t& g) { return d.newEffect(guidOfRoot(d, 0), "Cutoff", g); }, false,
       1, "max 16 effects."},
      {"effect of no kind", "[{}]",
       [&](ParticleSystemData& d, int32_t& g) { return d.newEffect(guidOfRoot(d, 0), "Colour", g); }, false,
       1, "Found unkown effect named 'Colour'"},
      {"duplicate the 32nd root", many("{}", 32),
       [&](ParticleSystemData& d, int32_t& g) { return d.duplicateEmitter(guidOfRoot(d, 3), g); }, false, 32,
       "max 32 emitters."},
      {"paste a 33rd root", many("{}", 32),
       [](ParticleSystemData& d, int32_t& g) {
         // pasteEmitter returns nothing, so success is read from the guid it sets.
         d.pasteEmitter(g);
         return g != -1;
       },
       false, 32, "max 32 emitters."},
      {"sub of no emitter", "[{}]", [](ParticleSystemData& d, int32_t& g) { return d.newSubEmitter(99, g); },
       false, 1, "Failed create new emitter with at id: 99"},
      {"effect of no emitter", "[{}]",
       [](ParticleSystemData& d, int32_t& g) { return d.newEffect(99, "Color", g); }, false, 1,
       "Failed create new effect at emitter with at id: 99"},
      {"duplicate no emitter", "[{}]",
       [](ParticleSystemData& d, int32_t& g) { return d.duplicateEmitter(99, g); }, false, 1, nullptr},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    load(c.sEmitters);
    // Opened after the load, so a warning from reading the document cannot pass for one from the
    // edit.
    LogCapture caseLog;
    // Neither a valid guid nor the -1 of a failed edit, so both checks below prove that the edit
    // set it.
    int32_t iGuid = -7;
    EXPECT_EQ(c.edit(document, iGuid), c.bResult);
    EXPECT_EQ(roots().size(), c.uRoots);
    if (c.bResult) {
      EXPECT_GE(iGuid, 0);
    } else {
      EXPECT_EQ(iGuid, -1) << "a failed edit reports no guid";
    }
    if (c.szWarning) {
      EXPECT_TRUE(caseLog.contains(c.szWarning));
    }
  }
}

TEST_F(Edits, MovesStayAmongSiblingsOfTheSameCategory) {
  // The first two rows try to move past either end, which returns false and changes nothing. With
  // the categories x, none, x, moving "a" down skips "b", which is in another category, and swaps
  // with "c", giving "cba".
  struct Case {
    const char* szEmitters;
    int iIndex;
    bool bUp;
    bool bResult;
    const char* szOrder;
  } const arrCases[] = {
      {R"([{"name": "a"}, {"name": "b"}, {"name": "c"}])", 0, true, false, "abc"},
      {R"([{"name": "a"}, {"name": "b"}, {"name": "c"}])", 2, false, false, "abc"},
      {R"([{"name": "a"}, {"name": "b"}, {"name": "c"}])", 1, true, true, "bac"},
      {R"([{"name": "a"}, {"name": "b"}, {"name": "c"}])", 1, false, true, "acb"},
      {R"([{"name": "a", "category": "x"}, {"name": "b"}, {"name": "c", "category": "x"}])", 0, false, true,
       "cba"},
      {R"([{"name": "a", "category": "x"}, {"name": "b"}, {"name": "c", "category": "X"}])", 0, false, true,
       "abc"},
  };
  for (const Case& c : arrCases) {
    load(c.szEmitters);
    // The moves take a guid, so the position in the row is translated after each load.
    const int32_t iGuid = roots()[size_t(c.iIndex)].guid;
    EXPECT_EQ(c.bUp ? document.moveEmitterUp(iGuid) : document.moveEmitterDown(iGuid), c.bResult)
        << c.szEmitters;
    EXPECT_EQ(names(roots()), c.szOrder) << c.szEmitters;
  }
  load(R"([{"name": "r", "sub": [{"name": "a", "sub": [{"name": "x"}]}, {"name": "b"}]}])");
  // Read in order, r is 0, a is 1, x is 2 and b is 3.
  const int32_t iGuid = roots()[0].subEmitters[1].guid;
  EXPECT_TRUE(document.moveEmitterUp(iGuid));
  EXPECT_EQ(names(roots()[0].subEmitters), "ba");
  EXPECT_EQ(roots()[0].subEmitters[1].subEmitters.size(), 1u) << "an emitter moves with its subtree";
  // b is still 3 although it now stands before a. Unlike the creating edits, a move does not
  // renumber, so a selection held by guid stays correct.
  EXPECT_EQ(find(iGuid), &roots()[0].subEmitters[0]) << "moves keep the guids";
  // An unknown guid returns false, the same as a move that is not possible.
  EXPECT_FALSE(document.moveEmitterUp(1234));
}

TEST_F(Edits, AClipboardThatHoldsNoEmitterPastesADefaultOne) {
  load(R"([{"name": "a"}, {"name": "b"}])");
  // A string instead of an object: there is something on the clipboard, but nothing an emitter
  // could be read from.
  emitterClipboard() = Json::Value("not an emitter");
  int32_t iGuid = -1;
  document.pasteEmitter(iGuid);
  EXPECT_EQ(names(roots()), "abn");
  EXPECT_EQ(find(iGuid), &roots()[2]);
  // Emptied again so that the string does not reach the next test that pastes.
  emitterClipboard() = Json::Value();
}

} // namespace particle_edit_tests
