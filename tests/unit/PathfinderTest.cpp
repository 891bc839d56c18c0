// The path graph and its search: a table of small graphs (a shorter chain against a direct link,
// a link's own penalty, a blocked node, a one-way link, an unreachable goal, equal costs, link
// conditions, a node reopened over a cheaper route) with the paths they give; the host's edits
// taking effect at the synchronisation; the nearest nodes; the start and end the path query picks.
#include "unit/Pathfinder.h"

#include "character/Character.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pathfinder_test {

namespace {

// A row may stop after the length: the defaults give a penalty of 1 and no conditions. The search
// weighs length times penalty, so {1, 4, 1.5f, 2.0f} costs 3.
struct Link {
  int32_t iFrom, iTo;
  float fLength;
  float fPenalty = 1.0f;
  std::vector<LinkCondition> vecConditions = {};
};

// Nodes 1.. at x = 10 * id unless placed; links as given.
void build(Pathfinder& pathfinder, const std::vector<int32_t>& vecNodes, const std::vector<Link>& vecLinks) {
  // Nodes go in before links because the loop below fetches each link's source node and
  // dereferences it at once. addPathNode makes a node visible to getNode straight away, with no
  // synchronisation.
  for (int32_t iId : vecNodes)
    pathfinder.addPathNode(
        std::make_shared<PathNode>(uint32_t(iId), 0, Vec3(10.0f * float(iId), 0, 0), 0.0f));
  for (const Link& link : vecLinks) {
    PathLink pathLink;
    pathLink.m_iToNodeId = link.iTo;
    pathLink.fLength = link.fLength;
    pathLink.fPenalty = link.fPenalty;
    pathLink.vecConditions = link.vecConditions;
    // The link goes straight onto the node instead of through connect, which refuses penalties of
    // 0 or below. The graphs with negative penalties further down can only be built this way.
    pathfinder.getNode(link.iFrom)->addLink(pathLink);
  }
}

// Reduces a result to the nodes visited in order. The start has a step of its own, so a walk from
// 1 over 2 to 4 reads {1, 2, 4}, a start that is the goal reads {1}, and a failed search reads as
// an empty list.
std::vector<int32_t> ids(const Pathfinder::SearchResult& result) {
  std::vector<int32_t> vecIds;
  for (const PathLink& step : result.vecSteps)
    vecIds.push_back(step.m_iToNodeId);
  return vecIds;
}

// Code 1 holds when the property is at least fValue: against a bound of 2, a height of 2.0 passes
// and 1.0 fails. With code 6 the bound is ignored, so a height of 0.0 passes against 99.
LinkCondition heightAtLeast(float fValue, uint8_t uCode = 1) {
  LinkCondition condition;
  condition.m_ePropertyType = LinkCondition::Height;
  condition.uCondition = uCode;
  condition.fValue = fValue;
  return condition;
}

TEST(PathSearch, TheTableOfGraphsGivesItsPaths) {
  struct Row {
    const char* szWhat;
    std::vector<int32_t> vecNodes;
    std::vector<Link> vecLinks;
    int32_t iStart, iGoal;
    // The penalty callback answers impassable for a step onto one of these, whichever node it
    // comes from. With 3 blocked, the route of cost 2 is lost and the one of cost 10 over node 2
    // is taken.
    std::vector<int32_t> vecBlocked;       // nodes whose traverse penalty is impassable
    // Estimates may be set too high on purpose, to force an order of expansion. In the reopening
    // row node 2 is closed at cost 10 because node 3 waits at 1 + 20 = 21. Expanding 3 then
    // reaches 2 at cost 2, so 2 must be opened again for the path 1, 3, 2, 4 of cost 3.
    std::map<int32_t, float> mapHeuristic; // else 0
    // The walker's properties by number. Key 0 is the one a Height condition looks up, so a walker
    // holding only key 1 fails the condition however large its value is.
    Pathfinder::Properties properties;
    uint8_t uStatus;
    std::vector<int32_t> vecPath;
  } const rows[] = {
      {"a shorter chain beats a longer direct link",
       {1, 2, 4},
       {{1, 2, 1}, {2, 4, 1}, {1, 4, 3}},
       1,
       4,
       {},
       {},
       {},
       Pathfinder::PathFound,
       {1, 2, 4}},
      {"a link's own penalty weights its length",
       {1, 2, 4},
       {{1, 2, 1}, {2, 4, 1}, {1, 4, 1.5f, 2.0f}},
       1,
       4,
       {},
       {},
       {},
       Pathfinder::PathFound,
       {1, 2, 4}},
      {"the direct link when it is cheaper",
       {1, 2, 4},
       {{1, 2, 1}, {2, 4, 1}, {1, 4, 1.5f}},
       1,
       4,
       {},
       {},
       {},
       Pathfinder::PathFound,
       {1, 4}},
      {"a blocked node is gone round",
       {1, 2, 3, 4},
       {{1, 3, 1}, {3, 4, 1}, {1, 2, 5}, {2, 4, 5}},
       1,
       4,
       {3},
       {},
       {},
       Pathfinder::PathFound,
       {1, 2, 4}},
      {"a one-way link is not walked back", {1, 2}, {{1, 2, 1}}, 2, 1, {}, {}, {}, Pathfinder::NoPath, {}},
      {"an unreachable goal", {1, 2, 3}, {{1, 2, 1}, {2, 1, 1}}, 1, 3, {}, {}, {}, Pathfinder::NoPath, {}},
      {"equal costs: the lower id first",
       {1, 2, 3, 4},
       {{1, 3, 1}, {1, 2, 1}, {3, 4, 1}, {2, 4, 1}},
       1,
       4,
       {},
       {},
       {},
       Pathfinder::PathFound,
       {1, 2, 4}},
      {"a start that is the goal", {1, 2}, {{1, 2, 1}}, 1, 1, {}, {}, {}, Pathfinder::PathFound, {1}},
      {"a condition that holds",
       {1, 2},
       {{1, 2, 1, 1.0f, {heightAtLeast(2)}}},
       1,
       2,
       {},
       {},
       {{0, 2.0f}},
       Pathfinder::PathFound,
       {1, 2}},
      {"a condition that fails",
       {1, 2},
       {{1, 2, 1, 1.0f, {heightAtLeast(2)}}},
       1,
       2,
       {},
       {},
       {{0, 1.0f}},
       Pathfinder::NoPath,
       {}},
      {"a condition on a property the walker lacks",
       {1, 2},
       {{1, 2, 1, 1.0f, {heightAtLeast(2)}}},
       1,
       2,
       {},
       {},
       {{1, 5.0f}},
       Pathfinder::NoPath,
       {}},
      {"code 6 only asks that the property be there",
       {1, 2},
       {{1, 2, 1, 1.0f, {heightAtLeast(99, 6)}}},
       1,
       2,
       {},
       {},
       {{0, 0.0f}},
       Pathfinder::PathFound,
       {1, 2}},
      {"a closed node reached cheaper again is reopened",
       {1, 2, 3, 4},
       {{1, 2, 10}, {1, 3, 1}, {3, 2, 1}, {2, 4, 1}},
       1,
       4,
       {},
       {{3, 20.0f}, {4, 50.0f}},
       {},
       Pathfinder::PathFound,
       {1, 3, 2, 4}},
      // A link back to its own node is a loop no path takes: walked, the node stood in for itself
      // as its own parent, and the search went round it to its step bound or lost the steps before.
      {"a link of a node to itself, of no length, is not walked",
       {1, 2, 3},
       {{1, 2, 1}, {2, 2, 0}, {2, 3, 5}},
       1,
       3,
       {},
       {},
       {},
       Pathfinder::PathFound,
       {1, 2, 3}},
      {"a link of a node to itself, of some length, is not walked",
       {1, 2, 3},
       {{1, 2, 1}, {2, 2, 1}, {2, 3, 5}},
       1,
       3,
       {},
       {},
       {},
       Pathfinder::PathFound,
       {1, 2, 3}},
  };
  // Each row gets its own Pathfinder, since the rows reuse the same node ids for different graphs.
  for (const Row& row : rows) {
    Pathfinder pathfinder;
    build(pathfinder, row.vecNodes, row.vecLinks);
    const PathNode* pGoal = pathfinder.getNode(row.iGoal).get();
    // Counts how often the penalty of each step is asked. The key holds both ends because the
    // answer may depend on where the walker comes from, so reaching one node from two neighbours
    // is two separate questions.
    std::map<std::pair<const PathNode*, const PathNode*>, int> mapAsked;
    const Pathfinder::SearchResult result = pathfinder.search(
        pathfinder.getNode(row.iStart), [&](const PathNode& node) { return &node == pGoal; },
        [&](const PathNode& node) {
          auto it = row.mapHeuristic.find(int32_t(node.getId()));
          // An estimate of 0 leaves the cost so far as the only order, so rows without estimates
          // must yield the cheapest path.
          return it == row.mapHeuristic.end() ? 0.0f : it->second;
        },
        [&](const PathNode* pFrom, const PathNode& to) {
          ++mapAsked[{pFrom, &to}];
          // The count above is raised before this loop can return, so impassable answers are
          // counted too.
          for (int32_t iBlocked : row.vecBlocked)
            if (int32_t(to.getId()) == iBlocked) return Pathfinder::ImpassableTraversePenalty;
          return 1.0f;
        },
        row.properties);
    EXPECT_EQ(result.uStatus, row.uStatus) << row.szWhat;
    EXPECT_EQ(ids(result), row.vecPath) << row.szWhat;
    // Only pairs that were asked have an entry, so a step the search never tried does not fail
    // here. The bound also covers the row that reopens a node: a second expansion has to reuse the
    // earlier answer.
    for (const auto& [pair, iCount] : mapAsked)
      EXPECT_EQ(iCount, 1) << row.szWhat << ": a pair's penalty is asked once";
    // Failed searches have no steps, and front() on an empty vector is undefined. When there is a
    // path, no link led to the start, so its step carries neither length nor actions.
    if (!result.vecSteps.empty()) {
      EXPECT_EQ(result.vecSteps.front().fLength, 0.0f) << row.szWhat << ": the start's own step";
      EXPECT_TRUE(result.vecSteps.front().vecActions.empty());
    }
  }
  Pathfinder empty;
  // The null start must be answered before any callback is used, as none is supplied here.
  EXPECT_EQ(empty.search(nullptr, {}, {}, {}, {}).uStatus, Pathfinder::NoStartNode);
}

TEST(PathSearch, APenaltyAboveOneSendsTheRecordBackToCompete) {
  // Through 2 is shorter, but the step onto 2 costs three times its length once asked.
  Pathfinder pathfinder;
  // Node 2 queues at 1 and node 3 at 1.5, so 2 comes up first and has its penalty asked, which
  // raises it to 3. Going on through 2 would total 3 + 1 = 4, while 3 leads to the goal at 1.5 +
  // 1.5 = 3. Accepting 2 at its first, unweighted cost would give the wrong path.
  build(pathfinder, {1, 2, 3, 4}, {{1, 2, 1}, {2, 4, 1}, {1, 3, 1.5f}, {3, 4, 1.5f}});
  const PathNode* pGoal = pathfinder.getNode(4).get();
  const Pathfinder::SearchResult result = pathfinder.search(
      pathfinder.getNode(1), [&](const PathNode& node) { return &node == pGoal; },
      [](const PathNode&) { return 0.0f; },
      [](const PathNode*, const PathNode& to) { return to.getId() == 2 ? 3.0f : 1.0f; }, {});
  EXPECT_EQ(ids(result), (std::vector<int32_t>{1, 3, 4}));
  // The steps carry the links taken.
  ASSERT_EQ(result.vecSteps.size(), 3u);
  EXPECT_EQ(result.vecSteps[1].fLength, 1.5f);
}

// Weights of 0 or below make a cycle ever cheaper to go round: such a graph (a stored link, or a
// traverse penalty) ends the search at its step bound instead of holding the host for ever.
TEST(PathSearch, ACycleOfWeightsBelowZeroEndsAtTheStepBound) {
  struct Case {
    const char* szWhat;
    // No case links to node 4, which is the goal, so the search cannot end by success. Nor can it
    // run dry, as each round of the cycle lowers the cost: by 15 in the first case, 1 in the
    // second and 6 in the third.
    std::vector<Link> vecLinks;
    // Returned for every step, so a negative value turns links of ordinary weight into a falling
    // cycle.
    float fTraverse;
  } const cases[] = {
      {"a cycle of negative penalties", {{1, 2, 1, -5.0f}, {2, 3, 1, -5.0f}, {3, 1, 1, -5.0f}}, 1.0f},
      {"a cycle of zero-length links behind a negative penalty",
       {{1, 2, 1, -1.0f}, {2, 1, 0}, {2, 3, 1}, {3, 2, 1}},
       1.0f},
      {"a traverse penalty below zero", {{1, 2, 1}, {2, 3, 1}, {3, 1, 1}}, -2.0f},
  };
  for (const Case& c : cases) {
    Pathfinder pathfinder;
    build(pathfinder, {1, 2, 3, 4}, c.vecLinks);
    // Must exist before the search runs, because the warning checked below is written during it.
    LogCapture log(LogCapture::Asserts::Apart);
    const Pathfinder::SearchResult result = pathfinder.search(
        pathfinder.getNode(1), [](const PathNode& node) { return node.getId() == 4; },
        [](const PathNode&) { return 0.0f; }, [&](const PathNode*, const PathNode&) { return c.fTraverse; },
        {});
    // Giving up has a status of its own, so a caller can tell it from NoPath, where the graph was
    // exhausted.
    EXPECT_EQ(result.uStatus, Pathfinder::SearchLimit) << c.szWhat;
    EXPECT_TRUE(result.vecSteps.empty()) << c.szWhat;
    EXPECT_TRUE(log.warned("gave up after")) << c.szWhat;
  }
}

// Only links of a positive finite penalty and a finite length of at least 0 are queued.
TEST(PathSearch, ALinkOfPenaltyZeroOrBelowIsRefused) {
  Pathfinder pathfinder;
  build(pathfinder, {1, 2}, {});
  // Only penalty and length vary; the target is a node that exists, so a refusal can only come
  // from the two numbers.
  const auto link = [](float fPenalty, float fLength) {
    PathLink pathLink;
    pathLink.m_iToNodeId = 2;
    pathLink.fPenalty = fPenalty;
    pathLink.fLength = fLength;
    return pathLink;
  };
  LogCapture log;
  // Negative zero compares equal to zero and so is not positive. NaN makes every ordered
  // comparison false, so a check written as "refuse if at or below 0" would let it through.
  for (const PathLink& refused : {link(0.0f, 1.0f), link(-1.0f, 1.0f), link(-0.0f, 1.0f), link(NAN, 1.0f),
                                  link(INFINITY, 1.0f), link(1.0f, -1.0f), link(1.0f, NAN)})
    EXPECT_FALSE(pathfinder.connect(1, refused)) << refused.fPenalty << " " << refused.fLength;
  EXPECT_EQ(log.count("is refused"), 7u);
  // The accepted edge of the range: a length of exactly 0 is allowed as long as the penalty is
  // positive, here 0.5.
  EXPECT_TRUE(pathfinder.connect(1, link(0.5f, 0.0f)));
}

// Members are constructed in the order declared and destroyed in reverse, so the manager and the
// id provider exist before the pathfinder and outlive it. Keep that order when adding members.
class PathGraphEdits : public ::testing::Test {
protected:
  NetObjManager m_manager; // host from here on
  UniqueIdProvider m_ids;
  Pathfinder m_pathfinder;
};

TEST_F(PathGraphEdits, EditsTakeEffectAtTheSynchronisationNodesFirst) {
  // The id is returned at once although the node is still pending, which lets links name it in the
  // same tick.
  const int32_t iA = m_pathfinder.createPathNode(2, Vec3(0, 0, 0), 1.0f);
  const int32_t iB = m_pathfinder.createPathNode(2, Vec3(3, 4, 0), 2.0f);
  EXPECT_EQ(m_pathfinder.getNode(iA), nullptr) << "not before the synchronisation";
  ASSERT_NE(m_pathfinder.getPendingNode(iA), nullptr);
  PathLink link;
  link.m_iToNodeId = iB;
  // The distance between the two nodes: offsets of 3 and 4 give 5.
  link.fLength = 5.0f;
  // Both ends are still pending here, so the link is queued as well. The synchronisation has to
  // admit nodes before it applies links, or the source would not be found and the link would be
  // lost.
  m_pathfinder.connect(iA, link);
  link.m_iToNodeId = iA;
  m_pathfinder.connect(iB, link);
  m_pathfinder.synchronise();
  ASSERT_NE(m_pathfinder.getNode(iA), nullptr);
  EXPECT_EQ(m_pathfinder.getPendingNode(iA), nullptr);
  ASSERT_EQ(m_pathfinder.getNode(iA)->m_vecPathLinks.size(), 1u) << "a node connected in its own tick";
  EXPECT_EQ(m_pathfinder.getNode(iA)->m_vecPathLinks[0].m_iToNodeId, iB);
  // Removing a node takes every link to it with it.
  std::shared_ptr<PathNode> pB = m_pathfinder.getNode(iB);
  // Removal is queued like the other edits. pB keeps the object alive past it, so its revision can
  // still be read after the graph has let go of it.
  m_pathfinder.removeNode(iB);
  m_pathfinder.synchronise();
  EXPECT_EQ(m_pathfinder.getNode(iB), nullptr);
  EXPECT_EQ(pB->getRevision(), -1) << "destroyed";
  EXPECT_TRUE(m_pathfinder.getNode(iA)->m_vecPathLinks.empty());
  // Not finite: refused.
  LogCapture log;
  // The refusal comes at the call itself, with -1 in place of an id, so nothing is left pending.
  EXPECT_EQ(m_pathfinder.createPathNode(2, Vec3(std::nanf(""), 0, 0), 0.0f), -1);
  EXPECT_TRUE(log.contains("Refused a path node"));
}

// A node keeps what its save can hold: the 256th link, or a link of 256 actions, is refused with a
// line naming the node, and every link kept comes back from the save.
TEST_F(PathGraphEdits, ALinkBeyondWhatTheSaveHoldsIsRefusedAndTheRestSurviveASave) {
  const int32_t iA = m_pathfinder.createPathNode(2, Vec3(0, 0, 0), 1.0f);
  std::vector<int32_t> vecTargets;
  // One target more than a node can keep, so exactly one link is left over.
  for (int i = 0; i < 256; ++i)
    vecTargets.push_back(m_pathfinder.createPathNode(2, Vec3(float(i + 1), 0, 0), 0.0f));
  PathLink link;
  link.fLength = 1.0f;
  for (int32_t iTarget : vecTargets) {
    link.m_iToNodeId = iTarget;
    m_pathfinder.connect(iA, link);
  }
  // Opened after the connect calls because the limit on links is met when the queue is applied to
  // the node, during synchronise.
  LogCapture log;
  m_pathfinder.synchronise();
  const std::shared_ptr<PathNode> pA = m_pathfinder.getNode(iA);
  ASSERT_NE(pA, nullptr);
  EXPECT_EQ(pA->m_vecPathLinks.size(), 255u);
  // Links are applied in the order they were queued: the first 255 stay, index 254 is the last
  // kept and index 255 is the one refused.
  EXPECT_EQ(pA->m_vecPathLinks.back().m_iToNodeId, vecTargets[254]);
  EXPECT_TRUE(log.contains("already has 255 links; the link to node " + std::to_string(vecTargets[255]) +
                           " is refused"))
      << log.all();

  // This node has no links yet, so the refusal below can only come from the number of actions.
  const std::shared_ptr<PathNode> pB = m_pathfinder.getNode(vecTargets[0]);
  ASSERT_NE(pB, nullptr);
  link.m_iToNodeId = iA;
  link.vecActions.resize(256);
  EXPECT_FALSE(pB->addLink(link));
  // The largest count that is accepted, which also gives the save below a link with a full list of
  // actions.
  link.vecActions.resize(255);
  EXPECT_TRUE(pB->addLink(link));

  // The two nodes cover the two limits: pA is full of links, pB has one link full of actions.
  for (const std::shared_ptr<PathNode>& pNode : {pA, pB}) {
    BitStream stream;
    pNode->writeDatabaseData(stream, true);
    PathNode loaded(pNode->getId());
    ASSERT_TRUE(loaded.readDatabaseData(stream, true));
    // Stops the test on a mismatch, since the loop indexes both vectors by the loaded size.
    ASSERT_EQ(loaded.m_vecPathLinks.size(), pNode->m_vecPathLinks.size());
    for (size_t u = 0; u < loaded.m_vecPathLinks.size(); ++u) {
      EXPECT_EQ(loaded.m_vecPathLinks[u].m_iToNodeId, pNode->m_vecPathLinks[u].m_iToNodeId);
      EXPECT_EQ(loaded.m_vecPathLinks[u].vecActions.size(), pNode->m_vecPathLinks[u].vecActions.size());
    }
  }
}

TEST_F(PathGraphEdits, SortedNodesAndCellUnloads) {
  for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(5, 0, 0), Vec3(70, 0, 0)})
    m_pathfinder.createPathNode(1, p, 0.0f);
  // Same place as the first node but in another world: it must not show up in the queries on world
  // 1, and it is the one node left at the end.
  m_pathfinder.createPathNode(2, Vec3(0, 0, 0), 0.0f);
  m_pathfinder.synchronise();
  const auto positions = [](const std::vector<std::shared_ptr<PathNode>>& vecNodes) {
    std::vector<float> vecX;
    for (const auto& p : vecNodes)
      vecX.push_back(p->m_position.x);
    return vecX;
  };
  // With both distances 0, a node lying exactly on the point still counts.
  EXPECT_EQ(positions(m_pathfinder.getSortedNodes(1, Vec3(0.0f), 0.0f, 0.0f)), std::vector<float>{0.0f});
  // From x = 6 the distances are 1, 5 and 6, hence the order 5, 1, 0. The node at 70 is 64 away,
  // beyond the limit of 10.
  EXPECT_EQ(positions(m_pathfinder.getSortedNodes(1, Vec3(6, 0, 0), 0.5f, 10.0f)),
            (std::vector<float>{5, 1, 0}));
  // Unloading acts at once: the counts below change with no synchronise in between.
  m_pathfinder.unloadCell(1, 1, 0);
  EXPECT_EQ(m_pathfinder.getNodeCount(), 4u) << "the node at x = 70 lies in cell 1";
  m_pathfinder.unloadWorld(1);
  EXPECT_EQ(m_pathfinder.getNodeCount(), 1u);
}

TEST(PathQuery, TheStartAndEndAreTheNearestNodesTheWalkerCanReach) {
  Pathfinder pathfinder;
  // Node 1 is 10 m away behind a wall the walk test refuses; node 2 is 12 m away in the open.
  pathfinder.addPathNode(std::make_shared<PathNode>(1u, 0, Vec3(10, 0, 0), 0.0f));
  pathfinder.addPathNode(std::make_shared<PathNode>(2u, 0, Vec3(0, 12, 0), 0.0f));
  pathfinder.addPathNode(std::make_shared<PathNode>(3u, 0, Vec3(0, 40, 0), 0.0f));
  PathLink link;
  link.m_iToNodeId = 3;
  // The distance from node 2 at y = 12 to node 3 at y = 40. The link runs one way only, from 2 to
  // 3.
  link.fLength = 28.0f;
  pathfinder.getNode(2)->addLink(link);
  // Looks only at the destination: node 1 at x = 10 is refused from everywhere, while nodes 2 and
  // 3 at x = 0 pass.
  pathfinder.setWalkTest(
      [](const Vec3&, const Vec3& to, float, float, const Character&) { return to.x < 5.0f; });
  // Reports flat ground at z = 0 under any point through the output parameter, so the query needs
  // no physics world.
  pathfinder.setGroundDrop([](const Vec3& from, float, const Character&, Vec3& hit) {
    hit = Vec3(from.x, from.y, 0.0f);
    return true;
  });
  Character character(5);
  ASSERT_TRUE(character.moveTo(Vec3(0, 0, 0), 0.0f));
  EXPECT_EQ(pathfinder.findReachableNode(Vec3(0.0f), character, 0), pathfinder.getNode(2));
  // The target is 1 m from node 3 and the character's nearest reachable node is 2, so the path is
  // the single link between them, with node 2 as the start's own step.
  const std::vector<PathLink> path = pathfinder.getPath(character, Vec3(0, 39, 0), false, {});
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].m_iToNodeId, 2);
  EXPECT_EQ(path[1].m_iToNodeId, 3);
  // Both ends at one node: that node alone.
  const std::vector<PathLink> one = pathfinder.getPath(character, Vec3(0, 13, 0), false, {});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].m_iToNodeId, 2);
  // A target 60 m from every node: no path, even from a node.
  EXPECT_TRUE(pathfinder.getPath(character, Vec3(0, 100, 0), true, {}).empty());
  LogCapture log;
  // The position is checked before any node is looked up, and the caller gets an empty path as for
  // an unreachable target; only the log line tells the two apart.
  EXPECT_TRUE(pathfinder.getPath(character, Vec3(0, std::nanf(""), 0), true, {}).empty());
  EXPECT_TRUE(log.contains("Refused a path query"));
}

TEST(PathNodeRecord, AStoredNodeThatIsNotFiniteIsRefusedAndNamed) {
  PathNode node(31u, 4, Vec3(1, 2, 3), 0.5f);
  PathLink link;
  link.m_iToNodeId = 9;
  link.fLength = std::numeric_limits<float>::infinity();
  // addLink takes the infinite length that connect would refuse, which is what allows a record
  // with a bad value to be written here. The check under test is the one made on reading.
  node.addLink(link);
  BitStream stream;
  node.writeDatabaseData(stream, true);
  PathNode loaded(31u);
  LogCapture log;
  EXPECT_FALSE(loaded.readDatabaseData(stream, true));
  EXPECT_TRUE(log.contains("Refused the stored path node 31")) << log.all();
  // A refused record leaves no links behind in the node, not even those read before the refusal.
  EXPECT_TRUE(loaded.m_vecPathLinks.empty());
}

} // namespace

} // namespace pathfinder_test
