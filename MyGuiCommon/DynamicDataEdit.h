#pragma once
// The edits a data view makes to its document, kept free of widgets so that every rule can be
// checked on a bare document: deleting, duplicating and moving nodes, copy and paste through the
// manager's clipboard, adding values of a kind, optional members and template elements, restoring
// defaults and saved values, template actions, renaming members, writing finished box edits back,
// option lists, member visibility and the right-click menu's entry tree. Nodes are addressed by
// their path keys. Every operation answers whether it changed the document; a refused one leaves
// it untouched. Main thread only (the clipboard and the option list are shared by all views).
#include "EditorMenu.h"

#include "core/Uuid.h"
#include "core/dd/DynamicData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace DynamicDataEdit {

// No node: what lookups answer for a key they do not find.
inline constexpr uint64_t kNoKey = ~0ull;

// The value at a key: the root for the root key, null for kNoKey and for unknown keys.
DynamicData::Value* tryFind(DynamicData::Document& document, uint64_t uKey);
const DynamicData::Value* tryFind(const DynamicData::Document& document, uint64_t uKey);
// The template place of a node (the root key answers itself); 0 when not found.
uint64_t templatePathOf(const DynamicData::Document& document, uint64_t uKey);
// The node's template meta, or null (no template, no meta, unknown key).
const DynamicTemplate::Meta* metaOf(const DynamicData::Document& document, uint64_t uKey);
// How menus and the clipboard name a node: "Root", a member's name, "items[3]" for an element,
// "Null" for an absent node.
std::string displayName(const DynamicData::Document& document, uint64_t uKey);

// A member name free in the object: the name itself, else name_1, name_2 ... name_9999 (every
// tried name is registered); 0 when all are taken.
uint64_t uniqueMemberKey(uint64_t uName, const DynamicData::Object& object);

// Value equality of visibility conditions: same kind (both string forms are one), containers only
// when they are the same one.
bool equals(const DynamicData::Value& a, const DynamicData::Value& b);

// The tree operations.
bool deleteNode(DynamicData::Document& document, uint64_t uKey);
bool duplicate(DynamicData::Document& document, uint64_t uKey, uint64_t& uNewKey);
// uNewKey: the element's key at its new position.
bool moveElement(DynamicData::Document& document, uint64_t uKey, bool bUp, uint64_t& uNewKey);
bool copyToClipboard(const DynamicData::Document& document, uint64_t uKey);
bool paste(DynamicData::Document& document, uint64_t uKey, bool bReplace);
bool addNewValue(DynamicData::Document& document, uint64_t uKey, DynamicData::ValueTag tag);
bool addTemplateMember(DynamicData::Document& document, uint64_t uKey, uint64_t uMember);
bool addFromTemplate(DynamicData::Document& document, uint64_t uKey, bool bUseDefault, size_t uPreset);
bool restoreDefault(DynamicData::Document& document, uint64_t uKey);
bool restoreSaved(DynamicData::Document& document, const DynamicData::Document* pSaved, uint64_t uKey);
bool runAction(DynamicData::Document& document, uint64_t uKey, uint64_t uAction);
// Stores a text into a string value; false (no change) for other kinds.
bool setString(DynamicData::Value& value, std::string_view text);
// Renames a member of an object; refused for an empty, unchanged or taken name.
bool renameMember(DynamicData::Document& document, uint64_t uKey, std::string_view name, uint64_t& uNewKey);

// What one finished edit box holds, read from the box by the view.
struct BoxReading {
  enum class Kind { Text, Uuid, Double, Int, U64 };
  Kind kind = Kind::Text;
  std::string text;
  Uuid uuid;
  double fDouble = 0.0;
  int32_t iInt = 0;
  uint64_t uU64 = 0;
};
enum class CommitResult { Unchanged, Written, Refused };
// Writes a box's value into the node when it differs. A box of the wrong kind for the node, a
// number that is not finite or lies outside the meta's "min"/"max" is refused with a logged line
// naming the member. Vectors take one reading per component (x, y, z, w).
CommitResult commitValue(DynamicData::Document& document, uint64_t uKey, const BoxReading& reading);
CommitResult commitVector(DynamicData::Document& document, uint64_t uKey,
                          const std::vector<BoxReading>& vecBoxes);
CommitResult commitBool(DynamicData::Document& document, uint64_t uKey, bool bTicked);

// The names a string value may take: the meta's "optionsCategory" source, then its "options".
// The list is one shared list that each call replaces.
const std::vector<std::string>& valueOptions(const DynamicData::Document& document, uint64_t uKey);
// A named source of option names. "easing" is built in; so are "audio" (the sound event names),
// "particle" (the particle system names) and "effect" (the effect names), each sorted and each
// only while its manager exists and no source of that name is registered. The sources whose
// managers lie above this library ("physicsMaterial", "rotationSet") are registered by the
// program at start-up. An empty function removes one.
void registerOptionSource(const std::string& sCategory, std::function<std::vector<std::string>()> fnSource);
bool hasOptionSource(const std::string& sCategory);
const std::vector<std::string>& easingNames();
// Whether the member may be shown, by its meta's "available" condition.
bool isMemberVisible(const DynamicData::Document& document, const DynamicData::Object& object,
                     uint64_t uMember);

// The right-click menu.
enum class MenuCommand {
  Rename,
  Duplicate,
  Delete,
  MoveUp,
  MoveDown,
  Copy,
  PasteReplace,
  PasteAdd,
  AddFromDefault,
  AddPreset,
  RestoreDefault,
  RestoreSaved,
  AddTemplateMember,
  RunAction,
  ShowInExplorer,
  RepairPath,
  AddNewValue,
  OpenFile,
};
struct MenuRequest {
  MenuCommand command = MenuCommand::Copy;
  uint64_t uKey = 0;
  // The preset index, the member or action hash, or the value tag.
  uint64_t uArgument = 0;
  // The path of the file entries.
  std::string sText;
};
struct MenuContext {
  const DynamicData::Document* pDocument = nullptr;
  const DynamicData::Document* pSaved = nullptr;
  bool bFullscreen = false;
};
// Turns a request into the entry's click function.
using MenuBinder = std::function<std::function<void()>(const MenuRequest&)>;
// The entry tree for a node; false (no menu) for an unknown node or a "layoutOnly" template.
bool buildContextMenu(const MenuContext& context, uint64_t uKey, const MenuBinder& bind,
                      EditorMenu::Item& root);
// Carries out a request on a document (the entries a view handles by itself, Rename, the file
// entries and Open File, change nothing here).
bool applyMenuRequest(DynamicData::Document& document, const DynamicData::Document* pSaved,
                      const MenuRequest& request, uint64_t& uNewKey);

} // namespace DynamicDataEdit
