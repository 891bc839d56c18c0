/*
 * Keeps the links between controllers and joints, and ties each controller to its host part or
 * joint. A parent owns its children through shared pointers while a child holds only weak ones, so
 * a link is made and cut from the parent's side, which then has the child update its own list.
 * Changes to the parent list end in parentsChanged, which refreshes the cached first parent and
 * the active counts, and m_linkIds mirrors the child lists as ids. Checks for illegal types and
 * for parts that moved to another creation gather the links first and cut them afterwards. Carried
 * items move between containers inside transactions.
 */
#include "interactable/ControllerBase.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerFrame.h"
#include "interactable/PartControllerRegistry.h"
#include "interactable/PartFrame.h"
#include "interactable/PartGui.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <optional>

// No shared pointer to this object exists any more, so removeChild cannot be used and the
// children's weak entries cannot be locked. The raw pointer kept at the same index is what
// identifies this parent. After an erase the index stays, as the next entry has moved into it.
ControllerBase::~ControllerBase() {
  // Children outlive a parent that goes without detaching: they let go of it here.
  for (const std::shared_ptr<ControllerBase>& pChild : m_listChildControllers) {
    // This one's own entry has expired already, like those of parents gone before.
    for (size_t i = 0; i < pChild->m_listParentControllers.size();) {
      if (pChild->m_listParentControllers[i].expired() || pChild->m_vecParentPtrs[i] == this)
        pChild->eraseParentAt(i);
      else
        ++i;
    }
  }
  for (const std::shared_ptr<Joint>& pJoint : m_listChildJoints)
    pJoint->setConnectedController(nullptr);
}

// Any value other than the two tested gets the tick call.
ControllerBase::PassCall ControllerBase::getPassCall(uint8_t uPass) const {
  if (uPass == FramePass::PostTick) return &callPostTick;
  if (uPass == FramePass::FrameUpdate) return &callFrameUpdate;
  return &callTick;
}

// The joint is looked up by id on each call and not held, so the result is null once the manager
// no longer has it.
std::shared_ptr<Joint> ControllerBase::getHostJoint() const {
  if (m_uHostType != ControllerHost::Joint || !g_rigworkCreationManager) return nullptr;
  return g_rigworkCreationManager->getJoint(m_uHostId);
}

// A controller has one host: taking a joint lets go of the part. Passing null clears only a joint
// host and leaves a part host as it is.
void ControllerBase::setHostJoint(const std::shared_ptr<Joint>& pJoint) {
  if (pJoint) {
    m_pHostShape.reset();
    m_uHostId = pJoint->getId();
    m_uHostType = ControllerHost::Joint;
  } else if (m_uHostType == ControllerHost::Joint) {
    m_uHostId = 0;
    m_uHostType = ControllerHost::None;
  }
}

// A part host wins over a joint host, and a joint stands for its body A.
std::shared_ptr<RigidBody> ControllerBase::getBody() const {
  if (m_pHostShape) return m_pHostShape->getBody();
  std::shared_ptr<Joint> pJoint = getHostJoint();
  return pJoint ? pJoint->getBodyA() : nullptr;
}

uint32_t ControllerBase::getBodyWorldId() const {
  // Without a host there is nothing to look up. 0xFFFF is the answer for no body, so callers must
  // not take it for a world.
  if (!m_pHostShape && m_uHostType != ControllerHost::Joint) return 0xFFFFu;
  std::shared_ptr<RigidBody> pBody = getBody();
  return pBody ? pBody->getWorldId() : 0xFFFFu;
}

bool ControllerBase::isPersistent() const {
  std::shared_ptr<RigidBody> pBody = getBody();
  // Without a body the controller counts as persistent.
  return !pBody || pBody->isPersistent();
}

// The tick is noted beside the network flag, so both are set by one call.
void ControllerBase::setChanged() {
  NetObj::setChanged();
  m_iChangedTick = int32_t(ControllerFrame::getGameTick());
}

// Follows user, player, character and seat in turn, and a gap anywhere means not controlled.
// Character ids of 0 or less stand for no character.
bool ControllerBase::isControlledBy(uint64_t uUserId) const {
  if (!g_rigworkPlayerManager || !g_rigworkCharacterManager) return false;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(uUserId);
  if (!pPlayer || pPlayer->m_iCharacterId <= 0) return false;
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(pPlayer->m_iCharacterId);
  return pCharacter && pCharacter->getLockingInteractable().get() == this;
}

void ControllerBase::releaseInteraction() {
  if (g_rigworkPartGui) g_rigworkPartGui->closeWindow(getId());
}

// ---- connections ----

int32_t ControllerBase::getAvailableParentConnectionCount(uint32_t uType) const {
  if ((uType & getConnectionTypeIn()) == 0) return 0;
  // Goes negative past the limit, which validateConnections relies on: a limit of 2 with 3 parents
  // gives -1. Expired entries still count until they are erased.
  return int32_t(m_uMaxParentCount) - int32_t(m_listParentControllers.size());
}

int32_t ControllerBase::getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const {
  // Controllers and joints share kMaxLinks here. A type that is not put out gives 0 without an
  // alert.
  if ((uType & getConnectionTypeOut()) == 0) return 0;
  const int32_t iFree =
      int32_t(kMaxLinks) - int32_t(m_listChildControllers.size()) - int32_t(m_listChildJoints.size());
  if (iFree <= 0 && bShowMessage) showMaxConnectionsAlert();
  return iFree;
}

// Unlike the general count this leaves joints out, and it tests the asked type alone, not the
// controller's own output types.
int32_t ControllerBase::availableLogicChildren(uint32_t uType, bool bShowMessage) const {
  if ((uType & ConnectionType::Logic) == 0) return 0;
  const int32_t iFree = int32_t(kMaxLinks) - int32_t(m_listChildControllers.size());
  if (iFree <= 0 && bShowMessage) showMaxConnectionsAlert();
  return iFree;
}

void ControllerBase::showMaxConnectionsAlert() { PartAlert::show("#{ALERT_MAX_CONNECTIONS}"); }

// A null argument would match an expired entry, so addParent tests for null before it asks.
bool ControllerBase::hasParent(const ControllerBase* pParent) const {
  return std::any_of(
      m_listParentControllers.begin(), m_listParentControllers.end(),
      [pParent](const std::weak_ptr<ControllerBase>& wp) { return wp.lock().get() == pParent; });
}

bool ControllerBase::findController(const ControllerBase* pChild) const {
  return std::any_of(m_listChildControllers.begin(), m_listChildControllers.end(),
                     [pChild](const std::shared_ptr<ControllerBase>& p) { return p.get() == pChild; });
}

bool ControllerBase::findJoint(const Joint* pJoint) const {
  return std::any_of(m_listChildJoints.begin(), m_listChildJoints.end(),
                     [pJoint](const std::shared_ptr<Joint>& p) { return p.get() == pJoint; });
}

// Makes the child's half of a link only; addChild on the parent makes the other half. Refused are
// a link to itself, a parent already listed, and a parent that is already a child of this one,
// which would have the two drive each other.
bool ControllerBase::addParent(const std::shared_ptr<ControllerBase>& pParent) {
  if (!pParent || pParent.get() == this) return false;
  if (getAvailableParentConnectionCount(pParent->getConnectionTypeOut()) < 1) return false;
  if (hasParent(pParent.get()) || findController(pParent.get())) return false;
  pushParent(pParent);
  setChanged();
  return true;
}

bool ControllerBase::removeParent(const ControllerBase* pParent) {
  // Only entries that still lock can match a live parent, so this must run while the parent is
  // alive; the destructor has a path of its own.
  auto it =
      std::find_if(m_listParentControllers.begin(), m_listParentControllers.end(),
                   [pParent](const std::weak_ptr<ControllerBase>& wp) { return wp.lock().get() == pParent; });
  if (it == m_listParentControllers.end()) return false;
  eraseParentAt(size_t(it - m_listParentControllers.begin()));
  setChanged();
  return true;
}

bool ControllerBase::addChild(const std::shared_ptr<ControllerBase>& pChild) {
  if (!pChild || m_listChildControllers.size() >= kMaxLinks) return false;
  if (findController(pChild.get())) RW_ASSERT_TEXT("findController( pController ) == false");
  // The child stores a weak pointer, which has to come from the shared owner of this object.
  std::shared_ptr<ControllerBase> pSelf = getSharedSelf();
  if (!pSelf) {
    RW_ASSERT_TEXT("shared self of a linked controller");
    return false;
  }
  // The child has the last word on type, limit and duplicates. It is asked before this side
  // changes, so a refusal leaves nothing to undo.
  if (!pChild->addParent(pSelf)) return false;
  m_listChildControllers.push_back(pChild);
  m_linkIds.pushChild(pChild->getId());
  // Linked both ways only now: the child may count this parent's reports from here on.
  pChild->recountActiveParents();
  setChanged();
  return true;
}

// The argument must not be a reference to the list entry itself, because the erase below destroys
// that entry while the child is still needed.
bool ControllerBase::removeChild(const std::shared_ptr<ControllerBase>& pChild) {
  auto it = std::find(m_listChildControllers.begin(), m_listChildControllers.end(), pChild);
  if (!pChild || it == m_listChildControllers.end()) return false;
  // The index comes from the iterator, so the id has to go before the list erase makes the
  // iterator invalid.
  m_linkIds.eraseChild(uint32_t(it - m_listChildControllers.begin()));
  m_listChildControllers.erase(it);
  // The result is ignored on purpose: validateConnections may have erased the child's half
  // already.
  pChild->removeParent(this);
  setChanged();
  return true;
}

uint32_t ControllerBase::removeAllChildren() {
  const uint32_t uCount = uint32_t(m_listChildControllers.size());
  std::vector<std::shared_ptr<ControllerBase>> vecChildren;
  // Emptying the list first means the children see a parent that no longer lists them, and the
  // local copy keeps them alive until each has let go.
  vecChildren.swap(m_listChildControllers);
  m_linkIds.clearChildren();
  for (const std::shared_ptr<ControllerBase>& pChild : vecChildren)
    pChild->removeParent(this);
  setChanged();
  return uCount;
}

bool ControllerBase::addChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!pJoint || m_listChildJoints.size() >= kMaxLinks) return false;
  // The limit above counts joints alone. A joint linked twice would appear twice in the ids, so a
  // duplicate is refused after the assert.
  if (findJoint(pJoint.get())) {
    RW_ASSERT_TEXT("findJoint( pJoint ) == false");
    return false;
  }
  m_listChildJoints.push_back(pJoint);
  jointLinksChanged();
  m_linkIds.pushJoint(pJoint->getId());
  // The joint keeps a way back to its controller, which the removal paths and the destructor clear
  // again.
  pJoint->setConnectedController(getSelf());
  setChanged();
  return true;
}

bool ControllerBase::removeChildJoint(const std::shared_ptr<Joint>& pJoint) {
  auto it = std::find(m_listChildJoints.begin(), m_listChildJoints.end(), pJoint);
  if (!pJoint || it == m_listChildJoints.end()) return false;
  // As with children, the id goes first, while the iterator still gives a valid index.
  m_linkIds.eraseJoint(uint32_t(it - m_listChildJoints.begin()));
  m_listChildJoints.erase(it);
  jointLinksChanged();
  pJoint->setConnectedController(nullptr);
  setChanged();
  return true;
}

uint32_t ControllerBase::removeAllChildJoints() {
  const uint32_t uCount = uint32_t(m_listChildJoints.size());
  std::vector<std::shared_ptr<Joint>> vecJoints;
  // The list is empty before jointLinksChanged runs, and the local copy keeps the joints alive
  // until they are told.
  vecJoints.swap(m_listChildJoints);
  jointLinksChanged();
  m_linkIds.clearJoints();
  for (const std::shared_ptr<Joint>& pJoint : vecJoints)
    pJoint->setConnectedController(nullptr);
  setChanged();
  return uCount;
}

// The weak pointers and raw pointers are two lists with one index. Change them only through this
// method, eraseParentAt and clearParents, so that they stay in step and the cached values are
// refreshed.
void ControllerBase::pushParent(const std::shared_ptr<ControllerBase>& pParent) {
  m_listParentControllers.push_back(pParent);
  m_vecParentPtrs.push_back(pParent.get());
  parentsChanged();
}

void ControllerBase::eraseParentAt(size_t i) {
  m_listParentControllers.erase(m_listParentControllers.begin() + std::ptrdiff_t(i));
  m_vecParentPtrs.erase(m_vecParentPtrs.begin() + std::ptrdiff_t(i));
  parentsChanged();
}

void ControllerBase::clearParents() {
  m_listParentControllers.clear();
  m_vecParentPtrs.clear();
  parentsChanged();
}

// Derives the count, the first parent in both forms and the active counts from the lists. The
// count includes expired parents, and m_pFirstParent can point to one that is gone, so
// m_wpFirstParent is there to tell.
void ControllerBase::parentsChanged() {
  m_uParentCount = uint16_t(m_listParentControllers.size());
  m_pFirstParent = m_vecParentPtrs.empty() ? nullptr : m_vecParentPtrs.front();
  m_wpFirstParent =
      m_listParentControllers.empty() ? std::weak_ptr<ControllerBase>() : m_listParentControllers.front();
  recountActiveParents();
}

// Splits the live parents in two: those that report their changes are counted once here and kept
// current by tellChildrenActive, the others go into the polled count. With one reporting parent
// on, one reporting parent off and one that does not report, the result is 1 active and 1 polled.
void ControllerBase::recountActiveParents() {
  uint32_t uActive = 0, uPolled = 0;
  for (size_t i = 0; i < m_listParentControllers.size(); ++i) {
    // A parent gone without unlinking counts as off (its destructor unlinks the ones it lists).
    if (m_listParentControllers[i].expired()) continue;
    const ControllerBase* pParent = m_vecParentPtrs[i];
    // Only a parent that lists this child tells it of its changes.
    if (pParent->m_bReportsActive && pParent->findController(this)) {
      if (pParent->isActive()) ++uActive;
    } else {
      ++uPolled;
    }
  }
  m_uActiveParents = uint16_t(uActive);
  m_uPolledParents = uint16_t(uPolled);
}

// Moves each child's count by one, so it has to run once per real change of state; a repeated call
// with the same value would make the counts drift from what recountActiveParents finds.
void ControllerBase::tellChildrenActive(bool bActive) {
  for (const std::shared_ptr<ControllerBase>& pChild : m_listChildControllers) {
    const std::vector<const ControllerBase*>& vec = pChild->m_vecParentPtrs;
    // A child may have cleared its parents while still listed here, as detachForRemoval does, and
    // then has no count to adjust.
    if (std::find(vec.begin(), vec.end(), this) == vec.end()) continue;
    if (bActive)
      ++pChild->m_uActiveParents;
    else if (pChild->m_uActiveParents > 0)
      --pChild->m_uActiveParents;
  }
}

// Looks only at the oldest entry: if that one has expired the result is null, even when later
// parents are alive.
std::shared_ptr<ControllerBase> ControllerBase::getFirstParent() const {
  return m_listParentControllers.empty() ? nullptr : m_listParentControllers.front().lock();
}

std::vector<uint32_t> ControllerBase::getChildren() const { return m_linkIds.children(); }

std::vector<uint32_t> ControllerBase::getChildJoints() const { return m_linkIds.joints(); }

bool ControllerBase::isOnGhostBody() const {
  // Only a part host is considered, so a controller hosted by a joint is not on a ghost body by
  // this test.
  const std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  return pBody && pBody->isGhostBody();
}

bool ControllerBase::isChild(uint32_t uId) const {
  return std::any_of(m_listChildControllers.begin(), m_listChildControllers.end(),
                     [uId](const std::shared_ptr<ControllerBase>& p) { return p->getId() == uId; });
}

bool ControllerBase::isChildJoint(uint32_t uId) const {
  return std::any_of(m_listChildJoints.begin(), m_listChildJoints.end(),
                     [uId](const std::shared_ptr<Joint>& p) { return p->getId() == uId; });
}

// An id the creation manager does not know, or a missing manager, gives false.
bool ControllerBase::addChild(uint32_t uId) {
  std::shared_ptr<ControllerBase> p =
      g_rigworkCreationManager ? g_rigworkCreationManager->getController(uId) : nullptr;
  return p && addChild(p);
}

bool ControllerBase::removeChild(uint32_t uId) {
  // The match is handed on as a copy. removeChild erases the list entry, and a reference to that
  // entry would be left dangling in the middle of the call.
  for (const std::shared_ptr<ControllerBase>& p : m_listChildControllers)
    if (p->getId() == uId) return removeChild(std::shared_ptr<ControllerBase>(p));
  return false;
}

bool ControllerBase::addChildJoint(uint32_t uId) {
  std::shared_ptr<Joint> p = g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uId) : nullptr;
  return p && addChildJoint(p);
}

bool ControllerBase::removeChildJoint(uint32_t uId) {
  // Copied for the same reason as in removeChild by id.
  for (const std::shared_ptr<Joint>& p : m_listChildJoints)
    if (p->getId() == uId) return removeChildJoint(std::shared_ptr<Joint>(p));
  return false;
}

// Runs in two stages: links whose types no longer match go first, then parents above the limit.
// The first stage gathers before it cuts, because cutting changes the lists being walked.
void ControllerBase::validateConnections() {
  const uint32_t uIn = getConnectionTypeIn(), uOut = getConnectionTypeOut();
  std::vector<std::shared_ptr<ControllerBase>> vecParents, vecChildren;
  std::vector<std::shared_ptr<Joint>> vecJoints;
  for (const std::weak_ptr<ControllerBase>& wp : m_listParentControllers)
    if (std::shared_ptr<ControllerBase> p = wp.lock(); p && (p->getConnectionTypeOut() & uIn) == 0)
      vecParents.push_back(p);
  for (const std::shared_ptr<ControllerBase>& p : m_listChildControllers)
    if ((p->getConnectionTypeIn() & uOut) == 0) vecChildren.push_back(p);
  for (const std::shared_ptr<Joint>& p : m_listChildJoints)
    if ((p->getConnectionType() & uOut) == 0) vecJoints.push_back(p);
  std::shared_ptr<ControllerBase> pSelf = getSharedSelf();
  for (const std::shared_ptr<ControllerBase>& p : vecParents) {
    // Going through the parent removes both halves of the link. If the parent does not list this
    // child, only the half kept here is left to remove.
    const bool bRemoved = pSelf ? p->removeChild(pSelf) : false;
    if (!bRemoved) removeParent(p.get());
    RW_LOG_WARNING("Removed illegal connection: ", p->getId(), " (", p->getConnectionTypeOut(), ") -> ",
                   getId(), " (", uIn, ")");
  }
  for (const std::shared_ptr<ControllerBase>& p : vecChildren)
    if (removeChild(p))
      RW_LOG_WARNING("Removed illegal connection: ", getId(), " (", uOut, ") -> ", p->getId(), " (",
                     p->getConnectionTypeIn(), ")");
  for (const std::shared_ptr<Joint>& p : vecJoints)
    if (removeChildJoint(p))
      RW_LOG_WARNING("Removed illegal joint connection: ", getId(), " (", uOut, ") -> ", p->getId(), " (",
                     p->getConnectionType(), ")");
  // Past the parent limit the oldest parents go, so the newest that fit stay.
  for (size_t i = 0; i < m_listParentControllers.size();) {
    std::shared_ptr<ControllerBase> p = m_listParentControllers[i].lock();
    if (!p) {
      eraseParentAt(i);
      continue;
    }
    // Zero means exactly full, which is allowed; only a negative count is over the limit.
    if (getAvailableParentConnectionCount(p->getConnectionTypeOut()) >= 0) {
      ++i;
      continue;
    }
    // Erased here before the parent is told, so its call back into removeParent finds nothing and
    // index i already stands at the next parent.
    eraseParentAt(i);
    const bool bExists = pSelf && p->removeChild(pSelf);
    if (!bExists) RW_ASSERT_TEXT("bExists");
    setChanged();
    RW_LOG_WARNING("Removed illegal connection: ", p->getId(), " -> ", getId());
  }
}

// Without a body the old creation id and the links are kept, so a controller between bodies loses
// nothing.
void ControllerBase::checkCreationChanged() {
  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody) return;
  const uint32_t uCreationId = uint32_t(pBody->getCreationId());
  if (uCreationId == m_uCreationId) return;
  onCreationChanged(uCreationId);
  // Stored after the handler has run, so m_uCreationId still gives the old creation while links
  // are being cut.
  m_uCreationId = uCreationId;
}

// Cuts links whose other end has no body or is in another creation, a joint being judged by its
// body A. Returns true when it found at least one such link, so parts that moved together stay
// linked.
bool ControllerBase::onCreationChanged(uint32_t uCreationId) {
  auto elsewhere = [uCreationId](const std::shared_ptr<RigidBody>& pBody) {
    return !pBody || uint32_t(pBody->getCreationId()) != uCreationId;
  };
  std::vector<std::shared_ptr<ControllerBase>> vecParents, vecChildren;
  std::vector<std::shared_ptr<Joint>> vecJoints;
  for (const std::weak_ptr<ControllerBase>& wp : m_listParentControllers)
    if (std::shared_ptr<ControllerBase> p = wp.lock(); p && elsewhere(p->getBody())) vecParents.push_back(p);
  for (const std::shared_ptr<ControllerBase>& p : m_listChildControllers)
    if (elsewhere(p->getBody())) vecChildren.push_back(p);
  for (const std::shared_ptr<Joint>& p : m_listChildJoints)
    if (elsewhere(p->getBodyA())) vecJoints.push_back(p);
  // Every link to drop is held elsewhere too, so dropping it here destroys nothing mid-walk.
  for (const auto* pList : {&vecParents, &vecChildren})
    for (const std::shared_ptr<ControllerBase>& c : *pList)
      if (!(c.use_count() > 1)) RW_ASSERT_TEXT("c.use_count() > 1");
  // The local vector holds one reference itself, so a count above one shows that the joint has
  // another owner.
  for (const std::shared_ptr<Joint>& j : vecJoints)
    if (!(j.use_count() > 1)) RW_ASSERT_TEXT("j.use_count() > 1");
  std::shared_ptr<ControllerBase> pSelf = getSharedSelf();
  // The parent is asked first so that both halves go; removeParent covers a parent that does not
  // list this child.
  for (const std::shared_ptr<ControllerBase>& p : vecParents)
    if (!pSelf || !p->removeChild(pSelf)) removeParent(p.get());
  for (const std::shared_ptr<ControllerBase>& p : vecChildren)
    removeChild(p);
  for (const std::shared_ptr<Joint>& p : vecJoints)
    removeChildJoint(p);
  return !vecParents.empty() || !vecChildren.empty() || !vecJoints.empty();
}

// Cuts each link on both sides, for a controller that goes while its neighbours stay.
// detachForRemoval is the counterpart for neighbours that are going as well.
void ControllerBase::detachLinks() {
  releaseInteraction();
  std::shared_ptr<ControllerBase> pSelf = getSharedSelf();
  // The lists are copied before the loops because each removal erases from the original.
  std::vector<std::weak_ptr<ControllerBase>> vecParents = m_listParentControllers;
  for (const std::weak_ptr<ControllerBase>& wp : vecParents) {
    std::shared_ptr<ControllerBase> p = wp.lock();
    if (p && (!pSelf || !p->removeChild(pSelf))) removeParent(p.get());
  }
  // Takes out what the loop could not reach, namely entries of parents that have expired.
  clearParents();
  std::vector<std::shared_ptr<ControllerBase>> vecChildren = m_listChildControllers;
  for (const std::shared_ptr<ControllerBase>& p : vecChildren)
    removeChild(p);
  std::vector<std::shared_ptr<Joint>> vecJoints = m_listChildJoints;
  for (const std::shared_ptr<Joint>& p : vecJoints)
    removeChildJoint(p);
  // The host's id is cleared only while it still names this controller, so a successor that has
  // already taken the place keeps it.
  if (m_pHostShape && m_pHostShape->m_uControllerId == getId()) m_pHostShape->m_uControllerId = 0;
  m_pHostShape.reset();
  if (std::shared_ptr<Joint> pJoint = getHostJoint(); pJoint && pJoint->m_uControllerId == getId())
    pJoint->m_uControllerId = 0;
}

// Here the linked controllers, joints and host part are expected to be going too, which the
// asserts check. Links are therefore dropped on this side without asking the parents to remove
// their half.
void ControllerBase::detachForRemoval(uint16_t) {
  for (const std::shared_ptr<ControllerBase>& p : m_listChildControllers)
    if (!p->wantsDestroyOrUnload()) RW_ASSERT_TEXT("controller->wantsDestroyOrUnload()");
  for (const std::weak_ptr<ControllerBase>& wp : m_listParentControllers)
    if (std::shared_ptr<ControllerBase> p = wp.lock(); p && !p->wantsDestroyOrUnload())
      RW_ASSERT_TEXT("controller->wantsDestroyOrUnload()");
  if (m_pHostShape && !m_pHostShape->wantsDestroyOrUnload())
    RW_ASSERT_TEXT("m_hostChildShape->wantsDestroyOrUnload()");
  for (const std::shared_ptr<Joint>& p : m_listChildJoints) {
    if (!p->wantsDestroyOrUnload()) RW_ASSERT_TEXT("jnt->wantsDestroyOrUnload()");
    p->setConnectedController(nullptr);
  }
  // The children keep their entry of this parent, which no longer tells them of changes.
  std::vector<std::shared_ptr<ControllerBase>> vecChildren;
  // The list is emptied before the recount, since a child asks this controller whether it is
  // listed. Finding it is not, the child moves this parent from the active to the polled count.
  vecChildren.swap(m_listChildControllers);
  for (const std::shared_ptr<ControllerBase>& p : vecChildren)
    p->recountActiveParents();
  // The references are let go only after every child has been recounted.
  vecChildren.clear();
  m_linkIds.clearChildren();
  clearParents();
  m_listChildJoints.clear();
  jointLinksChanged();
  m_linkIds.clearJoints();
  m_pHostShape.reset();
}

// Null just lets go of the part. For a shape without a definition the part pointer stays set, but
// the host type is not changed and the set-up does not run.
void ControllerBase::_setHostChildShape(const std::shared_ptr<ChildShape>& pShape) {
  m_pHostShape = pShape;
  if (!pShape) return;
  const ShapeManager* pShapes = g_rigworkShapeManager;
  if (!pShapes || !pShapes->findDefinition(pShape->getUuid())) {
    RW_LOG_ERROR("ControllerBase::_setHostChildShape: WARNING: m_hostChildShape->getShape == null");
    return;
  }
  setupController(*pShapes, pShape->getUuid(), *this);
  m_uHostType = ControllerHost::ChildShape;
  setChanged();
}

bool ControllerBase::getWorldMotion(Vec3& position, Vec3& velocity, Vec3& direction, Vec3& up) const {
  std::shared_ptr<RigidBody> pBody;
  btTransform local;
  if (m_pHostShape) {
    pBody = m_pHostShape->getBody();
    local = partLocalTransform(*m_pHostShape);
  } else if (std::shared_ptr<Joint> pJoint = getHostJoint()) {
    pBody = pJoint->getBodyA();
    // Falls back to the joint's frame on body A when it has no local transform to give.
    if (!pJoint->getLocalTransform(local)) local = pJoint->getLocalTransformA();
  }
  btTransform world;
  if (!pBody || !bodyFrameInWorld(*pBody, local, world, velocity)) return false;
  auto toVec = [](const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); };
  position = toVec(world.getOrigin());
  // Direction and up come in as vectors in the host's frame and go out in world space, turned by
  // the basis only, so the position does not shift them. A zero vector is left as it is.
  if (direction != Vec3(0.0f))
    direction = toVec(world.getBasis() * btVector3(direction.x, direction.y, direction.z));
  if (up != Vec3(0.0f)) up = toVec(world.getBasis() * btVector3(up.x, up.y, up.z));
  return false;
}

bool ControllerBase::canInteract(const std::shared_ptr<Character>&) const { return isUseAllowed(); }

// For a part the shape's own flags decide. For a joint the restrictions on body A count only while
// the game class enables them, so without a game script use is allowed. A controller without a
// host cannot be used.
bool ControllerBase::isUseAllowed() const {
  if (m_pHostShape) return (m_pHostShape->getRestrictionFlags() & ShapeRestriction::Use) == 0;
  if (m_uHostType != ControllerHost::Joint) return false;
  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody) return false;
  GameScript* pGameScript = SharedCore::getGameScript();
  const bool bRestrictions = pGameScript && pGameScript->m_gameClass.bEnableRestrictions != 0;
  return !(bRestrictions && (pBody->m_uRestrictions & ShapeRestriction::Use));
}

namespace {
constexpr uint32_t kContainerIdKind = 6;
} // namespace

// Moves a carried container's slots from 1 onward into this controller's own container, one place
// down. With 4 carried slots the own container has 3, and slots 1, 2 and 3 go to 0, 1 and 2. False
// means that no container was found or the transfer failed.
bool ControllerBase::inheritCarryContainer(int32_t iCarriedContainerId) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  const Container* pCarried = pContainers ? pContainers->getContainer(iCarriedContainerId) : nullptr;
  if (!pCarried) return false;
  const uint16_t uCarriedSize = pCarried->getSize();
  const int32_t iOwnId = getContainerId();
  Container* pOwn = iOwnId >= 0 ? pContainers->getContainer(iOwnId) : nullptr;
  // A container is made only when there is something to hold: a carried size of 1 would leave a
  // container of no slots.
  if (!pOwn && uCarriedSize > 1 && g_rigworkUniqueIdProvider) {
    const int32_t iNewId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
    if (Container* pNew =
            pContainers->createContainer(iNewId, uint16_t(uCarriedSize - 1), pCarried->getStackSize())) {
      // If the controller does not accept the new container it is removed again, so it does not
      // stay behind without an owner.
      if (addContainer(iNewId)) {
        pNew->m_bChanged = true;
        setChanged();
        pOwn = pNew;
      } else {
        pContainers->removeContainer(iNewId);
      }
    }
  }
  if (!pOwn) {
    RW_LOG_ERROR("Failed to find a container to move carry items into");
    return false;
  }
  if (pOwn->getSize() != uCarriedSize - 1)
    RW_ASSERT_TEXT("pControllerContainer->getSize() == pInheritedContainer->getSize() - 1");
  // The moves form one transaction, so the outcome is known at the commit and not after each move.
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) {
    RW_LOG_ERROR("Failed to transfer items from carry container to script container");
    return false;
  }
  for (uint16_t u = 1; u < uCarriedSize; ++u) {
    // Read from the pending state, which is what the moves inside the open transaction work on.
    const ContainerSlot slot = pContainers->getPendingContainer(iCarriedContainerId)->getSlot(u);
    if (slot.isEmpty()) continue;
    // A move keeps the item whole, tool instances included; a slot that is not there, holds
    // something else or has too small stacks fails the whole transfer.
    pContainers->move(iCarriedContainerId, pOwn->getId(), u, uint16_t(u - 1), slot.uQuantity, true);
  }
  if (!transaction.commit()) {
    RW_LOG_ERROR("Failed to transfer items from carry container to script container");
    return false;
  }
  // The whole container is tested, so slot 0, which the loop does not move, is expected to be
  // empty beforehand.
  if (!pContainers->getContainer(iCarriedContainerId)->isEmpty())
    RW_ASSERT_TEXT("pInheritedContainer->isEmpty()");
  return true;
}

// Adds up the contents of several containers in one target and returns the amount collected. The
// sources are only read here. Ids without a container are skipped.
uint32_t ControllerBase::collectContainersInto(const std::vector<int32_t>& vecSourceIds,
                                               int32_t iTargetContainerId) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers || vecSourceIds.empty()) return 0;
  // Joins a transaction that is already open, and otherwise opens its own. In the first case the
  // commit is left to whoever opened it, so the returned amount holds only once that commit
  // succeeds.
  std::optional<ContainerTransactionScope> ownTransaction;
  if (!pContainers->isTransactionOpen()) {
    ownTransaction.emplace(*pContainers);
    if (!ownTransaction->isOpen()) return 0;
  }
  // Read before anything is collected: the target may be one of the sources.
  std::vector<ContainerSlot> vecSlots;
  for (int32_t iSourceId : vecSourceIds)
    if (const Container* pSource = pContainers->getPendingContainer(iSourceId))
      for (uint16_t i = 0; i < pSource->getSize(); ++i)
        vecSlots.push_back(pSource->getSlot(i));
  int64_t iCollected = 0;
  for (const ContainerSlot& slot : vecSlots)
    if (!slot.isEmpty())
      iCollected += pContainers->collect(iTargetContainerId, slot.uuid, slot.uQuantity, false);
  // A failed commit of its own transaction means nothing was collected, whatever the sum says.
  if (ownTransaction && !ownTransaction->commit()) return 0;
  // Summed in 64 bits and cut to the return type: 5000000000 gives 4294967295 instead of wrapping.
  return uint32_t(std::clamp<int64_t>(iCollected, 0, UINT32_MAX));
}

// Returns a pointer into the media's map, or null when there is no media or no such name, so it
// should not be kept beyond the call.
ControllerBase::AnimationState* ControllerBase::findAnimation(const std::string& sName) {
  if (!m_pMedia) return nullptr;
  auto it = m_pMedia->mapAnimations.find(sName);
  return it == m_pMedia->mapAnimations.end() ? nullptr : &it->second;
}

bool ControllerBase::setAnimationProgress(const std::string& sName, float fProgress) {
  AnimationState* pAnimation = findAnimation(sName);
  if (!pAnimation) {
    RW_LOG_WARNING("No skeleton animation found with name '", sName, "'");
    return false;
  }
  // Clamped before the comparison, so 1.2 on an animation already at 1 counts as no change and
  // does not raise the visuals flag. The result is true in that case too, as it only tells whether
  // the name was found.
  fProgress = std::clamp(fProgress, 0.0f, 1.0f);
  if (pAnimation->fProgress != fProgress) {
    pAnimation->fProgress = fProgress;
    m_bVisualsChanged = true;
  }
  return true;
}

bool ControllerBase::setAnimationEnabled(const std::string& sName, bool bEnabled) {
  AnimationState* pAnimation = findAnimation(sName);
  if (!pAnimation) {
    RW_LOG_WARNING("No skeleton animation found with name '", sName, "'");
    return false;
  }
  // Setting the same state again is accepted but leaves the visuals flag alone, which spares a
  // needless refresh.
  if (pAnimation->bEnabled != bEnabled) {
    pAnimation->bEnabled = bEnabled;
    m_bVisualsChanged = true;
  }
  return true;
}
