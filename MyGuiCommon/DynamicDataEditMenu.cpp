// The entry tree of a data view's right-click menu, shaped by the template's meta objects.
#include "DynamicDataEdit.h"
#include "DynamicDataEditMeta.h"
#include "EditorHelpers.h"

#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"

using DynamicData::Container;
using DynamicData::Document;
using DynamicData::Object;
using DynamicData::Value;
using DynamicData::ValueTag;

namespace DynamicDataEdit {

namespace {

// The roots under which a broken path is looked for again. Their order here is the order of the
// candidates in the Repair Path submenu.
constexpr const char* kDataRoots[] = {"$GAME_DATA", "$SURVIVAL_DATA", "$CHALLENGE_DATA", "$FUTURE_DATA",
                                      "$TEST_DATA"};

// Adds a separator only after a real entry, so a menu doesn't start with one or show two in a row
// when the group before it turned out empty.
void addSeparatorIfNeeded(EditorMenu::Item& menu) {
  if (!menu.children.empty() && !menu.children.back().separator) menu.addSeparator();
}

// The nodes from the document's top level down to the node (the root itself left out).
bool pathTo(const Container& container, uint64_t uKey, std::vector<uint64_t>& vecOut) {
  for (size_t i = 0; i < container.size(); ++i) {
    vecOut.push_back(container.childPathHash(i));
    if (vecOut.back() == uKey) return true;
    if (const Container* pChild = container.at(i).getContainer()) {
      if (pathTo(*pChild, uKey, vecOut)) return true;
    }
    // Neither this child nor anything below it matched, so its key must go before the next sibling
    // is tried. Otherwise the path would contain nodes that are not ancestors.
    vecOut.pop_back();
  }
  return false;
}

// The empty check comes first, so an unset path counts as missing without asking the directory
// manager.
bool fileExists(const std::string& sPath) { return !sPath.empty() && DirectoryManager::pathExists(sPath); }

// What the template permits for one node. The defaults permit everything, which is the result for
// a document without a template. bCanDuplicate and bCanDelete apply to children of maps and
// arrays, bCanRename and bCanDeleteMember to members of plain objects, bCanAdd and bEditable to
// what may be put inside the node.
struct Flags {
  bool bCanAdd = true;
  bool bCanDuplicate = true;
  bool bCanDelete = true;
  bool bCanRename = true;
  bool bEditable = true;
  bool bCanDeleteMember = true;
};

// Works out the flags in three steps: the size limits of the node and its holder, the node's own
// meta, then the ancestors. The later steps may only widen bEditable, bCanRename and
// bCanDeleteMember; the size limits stay as first computed.
Flags computeFlags(const Document& document, uint64_t uKey, const Value& node, const Container* pHolder) {
  Flags flags;
  const Meta* pMeta = metaOf(document, uKey);
  int64_t iCount = 0;
  if (const Container* pContainer = node.getContainer()) {
    // Asks whether one more child would still fit. With "maxSize" 4, a container of 3 passes (4 <
    // 4 is false) and one of 4 does not (4 < 5).
    if (metaCount(pMeta, "maxSize", iCount) && iCount < static_cast<int64_t>(pContainer->size()) + 1)
      flags.bCanAdd = false;
  }
  // Duplicating and deleting change the holder's size, so the holder's meta is read here instead
  // of the node's. With "minSize" 2, a child can be deleted from 3 elements (2 >= 2) but not from
  // 2 (1 >= 2).
  if (pHolder && document.m_pTemplate) {
    const Meta* pHolderMeta = document.m_pTemplate->findMeta(pHolder->m_uTemplatePathHash);
    const int64_t iSize = static_cast<int64_t>(pHolder->size());
    if (metaCount(pHolderMeta, "maxSize", iCount)) flags.bCanDuplicate = iSize + 1 <= iCount;
    if (metaCount(pHolderMeta, "minSize", iCount)) flags.bCanDelete = iSize - 1 >= iCount;
  }
  if (!document.m_pTemplate) return flags;
  // A null default means the template gives no value at this place, as for a member the user
  // added. Such a node may be renamed and, if it has no meta either, edited and deleted freely.
  const bool bDefaultIsNull = document.m_pTemplate->getDefault(templatePathOf(document, uKey)).isNull();
  flags.bCanRename = (pHolder && pHolder->isMap()) || bDefaultIsNull;
  if (pMeta) {
    // With a meta present, permission must be stated: a missing "editable" or "optional" reads as
    // false.
    flags.bEditable = metaBool(pMeta, "editable");
    flags.bCanDeleteMember = metaBool(pMeta, "optional");
  } else {
    flags.bEditable = flags.bCanDeleteMember = bDefaultIsNull;
  }
  // Editability is inherited: one "editable" node anywhere on the way down from the top level
  // opens everything below it, including renaming and deleting members. The document root's own
  // meta is not consulted, because pathTo leaves the root out.
  if (!flags.bEditable) {
    std::vector<uint64_t> vecPath;
    if (const Container* pRoot = document.m_root.getContainer()) pathTo(*pRoot, uKey, vecPath);
    for (uint64_t uStep : vecPath) {
      if (metaBool(metaOf(document, uStep), "editable")) {
        flags.bEditable = flags.bCanRename = flags.bCanDeleteMember = true;
        break;
      }
    }
  }
  return flags;
}

// Carries the context, the binder and the top-level menu through the helpers. It holds references,
// so it must not outlive the buildContextMenu call that makes it.
struct Builder {
  const MenuContext& context;
  const MenuBinder& bind;
  EditorMenu::Item& menu;

  // Calls bind once per entry, while the menu is being built, and stores the function it returns.
  // With an empty binder the entries get empty click functions, so the tree can still be built and
  // inspected. The returned reference is to the entry inside its parent.
  EditorMenu::Item& add(EditorMenu::Item& parent, const std::string& sCaption, MenuCommand command,
                        uint64_t uKey, bool bEnabled = true, uint64_t uArgument = 0, std::string sText = {}) {
    MenuRequest request{command, uKey, uArgument, std::move(sText)};
    return parent.addChild(
        EditorMenu::Item(sCaption, bind ? bind(request) : std::function<void()>(), bEnabled));
  }
  EditorMenu::Item& add(const std::string& sCaption, MenuCommand command, uint64_t uKey, bool bEnabled = true,
                        uint64_t uArgument = 0, std::string sText = {}) {
    return add(menu, sCaption, command, uKey, bEnabled, uArgument, std::move(sText));
  }
};

// The entries depend on the holder's kind, since that decides whether a child has a free name, a
// position or a fixed template place. A node without a holder gets none of them.
void addEditEntries(Builder& b, uint64_t uKey, const Container* pHolder, const Flags& flags) {
  if (!pHolder) return;
  if (pHolder->isMap()) {
    b.add("Rename", MenuCommand::Rename, uKey);
    b.add("Duplicate", MenuCommand::Duplicate, uKey, flags.bCanDuplicate);
    b.add("Delete", MenuCommand::Delete, uKey, flags.bCanDelete);
  } else if (pHolder->isArray()) {
    const size_t uSize = pHolder->size();
    const size_t uIndex = pHolder->indexOfChildPath(uKey);
    b.add("Duplicate", MenuCommand::Duplicate, uKey, flags.bCanDuplicate);
    b.add("Delete", MenuCommand::Delete, uKey, flags.bCanDelete);
    b.menu.addSeparator();
    // Moves stop at the ends. In an array of 3, index 0 has only Move Down enabled and index 2
    // only Move Up, as 2 + 1 equals the size.
    b.add("Move Up", MenuCommand::MoveUp, uKey, uSize > 1 && uIndex > 0);
    b.add("Move Down", MenuCommand::MoveDown, uKey, uSize >= 2 && uIndex + 1 != uSize);
  } else {
    if (flags.bCanRename) b.add("Rename", MenuCommand::Rename, uKey);
    b.add("Delete", MenuCommand::Delete, uKey, flags.bCanDeleteMember);
  }
}

void addPasteEntries(Builder& b, uint64_t uKey, const Value& node, const Container* pHolder) {
  const DynamicDataManager* pManager = g_rigworkDynamicDataManager;
  const Document& document = *b.context.pDocument;
  if (!pManager || pManager->m_clipboardValue.isNull() || metaBool(metaOf(document, uKey), "readOnly"))
    return;
  const std::string& sClip = pManager->m_sClipboardName;
  const std::string sNode = displayName(document, uKey);
  b.add("Paste Replace #CCCC77" + sNode + "#BBBBBB with #77CC77" + sClip, MenuCommand::PasteReplace, uKey);
  if (node.getContainer())
    b.add("Paste Add #77CC77" + sClip + "#BBBBBB to #CCCC77" + sNode, MenuCommand::PasteAdd, uKey);
  // This entry is addressed to the holder's key, so the pasted value becomes a sibling of the
  // clicked node. The entry above puts it inside the node.
  if (pHolder) {
    b.add("Paste Add #77CC77" + sClip + "#BBBBBB to #7777CC" + displayName(document, pHolder->m_uPathHash),
          MenuCommand::PasteAdd, pHolder->m_uPathHash);
  }
}

// Offers Repair Path while the file is missing and fills its submenu with the same relative path
// under the other roots, as far as those files exist. For "$GAME_DATA/a/b.png" the slash is at 10,
// so "/a/b.png" is kept and "$SURVIVAL_DATA/a/b.png" is the first candidate tried.
void addFileEntries(Builder& b, uint64_t uKey, const Value& node) {
  const std::string sPath = node.asString("");
  const bool bExists = fileExists(sPath);
  addSeparatorIfNeeded(b.menu);
  if (!b.context.bFullscreen)
    b.add("Open File Location", MenuCommand::ShowInExplorer, uKey, bExists, 0, sPath);
  EditorMenu::Item& repair = b.add("Repair Path", MenuCommand::RepairPath, uKey, !bExists);
  const size_t uSlash = sPath.find('/');
  // A path without a slash has no root part to swap, so the entry stays without candidates.
  if (bExists || uSlash == std::string::npos) return;
  const std::string sOwnRoot = sPath.substr(0, uSlash);
  for (const char* szRoot : kDataRoots) {
    if (sOwnRoot == szRoot) continue;
    const std::string sCandidate = szRoot + sPath.substr(uSlash);
    if (fileExists(sCandidate)) b.add(repair, sCandidate, MenuCommand::RepairPath, uKey, true, 0, sCandidate);
  }
  // With candidates the entry only opens its submenu.
  if (!repair.children.empty()) repair.onClick = nullptr;
}

// Entries of step "template": New, Restore, the optional members (into addMenu), actions, files.
void addTemplateEntries(Builder& b, uint64_t uKey, const Value& node, const Flags& flags,
                        EditorMenu::Item& addMenu) {
  const Document& document = *b.context.pDocument;
  const DynamicDataTemplateRecord* pRecord = document.m_pTemplate;
  const Meta* pMeta = metaOf(document, uKey);
  std::string sDefaultName = metaString(pMeta, "defaultValueName");
  if (sDefaultName.empty()) sDefaultName = "[Default]";
  const Object* pObject = node.getObject();
  // Maps and arrays take any number of children, so they get a New submenu. Plain objects have
  // named places instead, and their optional members go into addMenu further down.
  if ((pObject && pObject->isMap()) || node.getArray()) {
    EditorMenu::Item newMenu("New");
    b.add(newMenu, sDefaultName, MenuCommand::AddFromDefault, uKey, flags.bCanAdd);
    // A preset is passed on by its index, not its name, so the request is only good for the same
    // order of presets in the meta.
    if (const Object* pPresets = metaMember(pMeta, "presets").getObject()) {
      for (size_t i = 0; i < pPresets->size(); ++i)
        b.add(newMenu, DynamicData::getName(pPresets->keyAt(i)), MenuCommand::AddPreset, uKey, flags.bCanAdd,
              i);
    }
    b.menu.addChild(newMenu);
  }
  const Value& def = pRecord->getDefault(templatePathOf(document, uKey));
  if (!def.isNull()) {
    b.add("Restore " + sDefaultName, MenuCommand::RestoreDefault, uKey);
    // The saved document is searched with the key of the current one. A node that was renamed or
    // moved since the save may therefore find nothing, or whatever now has that key there.
    const Value* pSaved = b.context.pSaved ? tryFind(*b.context.pSaved, uKey) : nullptr;
    if (pSaved && !pSaved->isNull()) b.add("Restore [Saved]", MenuCommand::RestoreSaved, uKey);
    const Object* pDefault = def.getObject();
    if (pObject && !pObject->isMap() && pDefault) {
      for (size_t i = 0; i < pDefault->size(); ++i) {
        const uint64_t uMember = pDefault->keyAt(i);
        // The template place is derived from the object and the member's key, so the meta is found
        // even for a member the object doesn't have yet.
        const Meta* pMemberMeta = pRecord->findMeta(pObject->childTemplateHashForKey(uMember));
        if (!metaBool(pMemberMeta, "optional")) continue;
        std::string sLabel = metaString(pMemberMeta, "label");
        if (sLabel.empty()) sLabel = toDisplayName(DynamicData::getName(uMember));
        // A member already present, or hidden by its "available" condition, stays listed but
        // disabled.
        b.add(addMenu, sLabel, MenuCommand::AddTemplateMember, uKey,
              !pObject->contains(uMember) && isMemberVisible(document, *pObject, uMember), uMember);
      }
    }
  }
  if (const DynamicData::Array* pActions = metaMember(pMeta, "actions").getArray()) {
    addSeparatorIfNeeded(b.menu);
    for (size_t i = 0; i < pActions->size(); ++i) {
      const std::string sAction = pActions->at(i).asString("");
      b.add(sAction, MenuCommand::RunAction, uKey, true, DynamicData::nameHash(sAction));
    }
  }
  const std::string sType = metaString(pMeta, "type");
  if (sType == "filepath" || sType == "texture") addFileEntries(b, uKey, node);
}

void addKindEntries(Builder& b, uint64_t uKey, EditorMenu::Item& addMenu) {
  struct Kind {
    const char* szCaption;
    ValueTag tag;
  };
  addSeparatorIfNeeded(addMenu);
  const Kind kinds[] = {{"String", ValueTag::InlineString},
                        {"Bool", ValueTag::Bool},
                        {"Double", ValueTag::Double},
                        {"Int", ValueTag::Int},
                        {nullptr, ValueTag::Null},
                        {"Object", ValueTag::Object},
                        {"Array", ValueTag::Array},
                        {nullptr, ValueTag::Null},
                        {"Null", ValueTag::Null}};
  // An entry without a caption stands for a separator; its tag is not used.
  for (const Kind& kind : kinds) {
    if (!kind.szCaption)
      addMenu.addSeparator();
    else
      b.add(addMenu, kind.szCaption, MenuCommand::AddNewValue, uKey, true, static_cast<uint64_t>(kind.tag));
  }
}

// Decides by name first (a known ending or a template registered for the path) and looks for the
// file on disk last.
bool opensAsDataFile(const std::string& sPath) {
  if (sPath.empty() || !DirectoryManager::validatePath(sPath, "")) return false;
  const auto endsWith = [&](const char* szEnd) {
    const std::string_view end(szEnd);
    return sPath.size() >= end.size() && sPath.compare(sPath.size() - end.size(), end.size(), end) == 0;
  };
  const bool bKnown =
      endsWith(".rend") || endsWith(".json") ||
      (g_rigworkDynamicDataManager && g_rigworkDynamicDataManager->findTemplateForPath(sPath));
  return bKnown && fileExists(sPath);
}

} // namespace

// Builds the tree in a fixed order: edit entries, Copy and paste, template entries, the Add
// submenu, Open File. Nothing is changed in the document; each entry carries a MenuRequest for
// applyMenuRequest or the view to carry out later. The root is reset first, so a refused call
// leaves an empty menu.
bool buildContextMenu(const MenuContext& context, uint64_t uKey, const MenuBinder& bind,
                      EditorMenu::Item& root) {
  root = EditorMenu::Item();
  if (!context.pDocument) return false;
  const Document& document = *context.pDocument;
  const Value* pNode = tryFind(document, uKey);
  if (!pNode) return false;
  if (document.m_pTemplate &&
      metaBool(document.m_pTemplate->findMeta(DynamicData::nameHash("template")), "layoutOnly")) {
    return false;
  }
  const Container* pHolder = document.m_root.findContainerOf(uKey);
  const Flags flags = computeFlags(document, uKey, *pNode, pHolder);
  Builder b{context, bind, root};

  addEditEntries(b, uKey, pHolder, flags);
  addSeparatorIfNeeded(root);
  b.add("Copy", MenuCommand::Copy, uKey);
  addPasteEntries(b, uKey, *pNode, pHolder);
  root.addSeparator();

  // Filled by two helpers before it is attached, so that optional members and plain value kinds
  // share one submenu and an empty one is left out.
  EditorMenu::Item addMenu("Add");
  if (document.m_pTemplate) addTemplateEntries(b, uKey, *pNode, flags, addMenu);
  if (pNode->getContainer() && (flags.bEditable || !document.m_pTemplate)) addKindEntries(b, uKey, addMenu);
  if (!addMenu.children.empty()) {
    addSeparatorIfNeeded(root);
    root.addChild(addMenu);
  }
  if (pNode->isString() && opensAsDataFile(pNode->asString(""))) {
    addSeparatorIfNeeded(root);
    b.add("Open File", MenuCommand::OpenFile, uKey, true, 0, pNode->asString(""));
  }
  return true;
}

} // namespace DynamicDataEdit
