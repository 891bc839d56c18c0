/*
 * Keeps the links of a path graph node and converts the node to and from its save record. The
 * writer and the reader share one fixed field order with byte-sized counts, so a change in one
 * needs the same change in the other. addLink enforces those limits when a link is added, the
 * writer applies them again, and the reader refuses records with numbers a path search could not
 * use.
 */
#include "unit/PathNode.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "network/NetObjUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// A count byte the record no longer holds reads as 0.
uint8_t readCount(BitStream& stream) {
  uint8_t u = 0;
  return stream.Read(u) ? u : 0;
}

bool isFinite(float f) { return std::isfinite(f); }

} // namespace

bool PathNode::addLink(const PathLink& pathLink) {
  // The save holds each count in a byte: what it could not keep is refused now, not lost later.
  if (m_vecPathLinks.size() >= kMaxLinks) {
    RW_LOG_ERROR("Path node ", getId(), " already has ", kMaxLinks, " links; the link to node ",
                 pathLink.m_iToNodeId, " is refused");
    return false;
  }
  // These lists are already complete, so exactly 255 entries pass; 256 would wrap to 0 in the
  // count byte.
  if (pathLink.vecActions.size() > kMaxLinks || pathLink.vecConditions.size() > kMaxLinks) {
    RW_LOG_ERROR("The link from path node ", getId(), " to node ", pathLink.m_iToNodeId, " has ",
                 pathLink.vecActions.size(), " actions and ", pathLink.vecConditions.size(),
                 " conditions, more than ", kMaxLinks, "; it is refused");
    return false;
  }
  if (std::find_if(m_vecPathLinks.begin(), m_vecPathLinks.end(), [&](const PathLink& l) {
        return l.m_iToNodeId == pathLink.m_iToNodeId;
      }) != m_vecPathLinks.end())
    RW_ASSERT_TEXT(
        "std::find_if( m_vecPathLinks.begin(), m_vecPathLinks.end(), [&]( const PathLink& l ) { return "
        "l.m_iToNodeId == pathLink.m_iToNodeId; } ) == m_vecPathLinks.end()");
  m_vecPathLinks.push_back(pathLink);
  return true;
}

bool PathNode::removeLinkTo(int32_t iNodeId) {
  auto it = std::find_if(m_vecPathLinks.begin(), m_vecPathLinks.end(),
                         [&](const PathLink& l) { return l.m_iToNodeId == iNodeId; });
  if (it == m_vecPathLinks.end()) return false;
  // Erasing shifts the later links down, so references, indices and iterators to them no longer
  // hold; their order stays.
  m_vecPathLinks.erase(it);
  setChanged();
  return true;
}

void PathNode::writeDatabaseKeys(BitStream& stream) const {
  // The key depends on the world and on x and y, not on z, so moving the node sideways can change
  // the key it is stored under.
  writeCellKey(stream, NetObjUtil::makeCellKey(m_uWorldId, m_position.x, m_position.y, 255));
}

void PathNode::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  if (!bToDatabase) return;
  stream.Write(m_uWorldId);
  stream.Write(m_position);
  stream.Write(m_fValue);
  // m_vecPathLinks is public and can be filled without addLink, so the limit is applied here too.
  // The loop uses the same limited number as the count byte; otherwise 256 links would be written
  // behind a count of 0 and the reader would lose its place.
  const size_t uLinks = std::min<size_t>(m_vecPathLinks.size(), kMaxLinks);
  stream.Write(uint8_t(uLinks));
  for (size_t i = 0; i < uLinks; ++i) {
    const PathLink& link = m_vecPathLinks[i];
    stream.Write(link.m_iToNodeId);
    stream.Write(link.fLength);
    stream.Write(link.fPenalty);
    const size_t uActions = std::min<size_t>(link.vecActions.size(), kMaxLinks);
    const size_t uConditions = std::min<size_t>(link.vecConditions.size(), kMaxLinks);
    // Both counts come before either list, and the reader sizes both lists before it fills them.
    stream.Write(uint8_t(uActions));
    stream.Write(uint8_t(uConditions));
    for (size_t a = 0; a < uActions; ++a) {
      stream.Write(link.vecActions[a].m_eActionType);
      stream.Write(link.vecActions[a].fStart);
      stream.Write(link.vecActions[a].fEnd);
    }
    for (size_t c = 0; c < uConditions; ++c) {
      stream.Write(link.vecConditions[c].m_ePropertyType);
      stream.Write(link.vecConditions[c].uCondition);
      stream.Write(link.vecConditions[c].fValue);
    }
  }
}

bool PathNode::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  // Data from elsewhere holds nothing for this node, matching the writer, so it succeeds without
  // touching the stream.
  if (!bFromDatabase) return true;
  if (!stream.Read(m_uWorldId) || !stream.Read(m_position) || !stream.Read(m_fValue)) return false;
  // Replaces any earlier links with default ones, so reading into a used node does not mix old and
  // new. A missing count gives an empty list.
  m_vecPathLinks.assign(readCount(stream), PathLink());
  bool bFinite =
      isFinite(m_position.x) && isFinite(m_position.y) && isFinite(m_position.z) && isFinite(m_fValue);
  for (PathLink& link : m_vecPathLinks) {
    stream.Read(link.m_iToNodeId);
    stream.Read(link.fLength);
    stream.Read(link.fPenalty);
    // A search adds lengths times penalties: a negative or non-finite one would break its order.
    bFinite &=
        isFinite(link.fLength) && link.fLength >= 0.0f && isFinite(link.fPenalty) && link.fPenalty > 0.0f;
    link.vecActions.resize(readCount(stream));
    link.vecConditions.resize(readCount(stream));
    for (LinkAction& action : link.vecActions) {
      stream.Read(action.m_eActionType);
      stream.Read(action.fStart);
      stream.Read(action.fEnd);
    }
    for (LinkCondition& condition : link.vecConditions) {
      stream.Read(condition.m_ePropertyType);
      stream.Read(condition.uCondition);
      stream.Read(condition.fValue);
      bFinite &= isFinite(condition.fValue);
    }
  }
  if (!bFinite) {
    RW_LOG_ERROR("Refused the stored path node ", getId(),
                 ": a position, value, length or penalty is not a finite "
                 "number in range");
    // Only the links are dropped; the world, position and value just read stay in the node, so the
    // caller has to heed the false result.
    m_vecPathLinks.clear();
    return false;
  }
  return true;
}
