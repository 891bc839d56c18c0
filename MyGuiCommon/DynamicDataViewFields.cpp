// The value editor right of a leaf row's name, chosen by the value's kind and its member's meta
// object: typed edit boxes, a check box, one box per vector component, a read-only "null", and file
// path rows with an icon (and a preview for textures) beside the path box.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/TextureSubSkin.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/dd/DynamicData.h"
#include "core/io/DirectoryManager.h"
#include "renderer/dx11/d3d11_texture.h"

#include <MyGUI.h>

#include <cstring>

using DynamicData::Value;
using DynamicData::ValueTag;

namespace {

// Builds the widgets that show a leaf value and tags them with the row's key, which is how a later
// commit finds the node again. addValueField looks at the meta type first and the value's kind
// second: path types go to addFilePathRow, vectors to addVectorBoxes, and the rest are handled in
// place. Edit boxes come from makeValueBox, which hooks their events, and the caller then fills
// them. Missing meta members read as a shared null value, so the helpers work without a meta
// object.
const Value& metaMember(const DynamicTemplate::Meta* pMeta, const char* szName) {
  if (pMeta == nullptr) return Value::sharedNull();
  return pMeta->find(DynamicData::nameHash(szName));
}

bool metaBool(const DynamicTemplate::Meta* pMeta, const char* szName) {
  const Value& value = metaMember(pMeta, szName);
  return value.tag() == ValueTag::Bool && value.getBool();
}

// An absent or non-string type gives an empty string, which matches none of the type names
// compared with it.
std::string metaTypeName(const DynamicTemplate::Meta* pMeta) {
  const Value& value = metaMember(pMeta, "type");
  return value.isString() ? std::string(value.getString()) : std::string();
}

bool isFloatTag(ValueTag tag) { return tag == ValueTag::Float || tag == ValueTag::Double; }
bool isIntegerTag(ValueTag tag) {
  return tag == ValueTag::Uint || tag == ValueTag::Int || tag == ValueTag::UInt64;
}

// Both bounds present, each of a kind allowed for the value; else the field is unbounded.
bool hasRange(const DynamicTemplate::Meta* pMeta, bool bFloatValue) {
  // Kinds are not mixed: a Float value with an Int min and a Float max gets no range, though both
  // bounds are present.
  const Value& min = metaMember(pMeta, "min");
  const Value& max = metaMember(pMeta, "max");
  if (bFloatValue) return isFloatTag(min.tag()) && isFloatTag(max.tag());
  return isIntegerTag(min.tag()) && isIntegerTag(max.tag());
}

// An index past the vector's size, or a value that is no vector, reads as zero.
float vectorComponent(const Value& value, size_t uIndex) {
  switch (value.tag()) {
  case ValueTag::Vec2:
    return uIndex < 2 ? value.getVec2()[int(uIndex)] : 0.0f;
  case ValueTag::Vec3:
    return uIndex < 3 ? value.getVec3()[int(uIndex)] : 0.0f;
  case ValueTag::Vec4:
    return uIndex < 4 ? value.getVec4()[int(uIndex)] : 0.0f;
  default:
    return 0.0f;
  }
}

// A data path checked against the data roots (and the package's own folder); empty when refused.
std::string resolvedPath(std::string sPath, const Uuid& contentUuid) {
  if (sPath.empty() || !DirectoryManager::resolveContentPath(sPath, contentUuid)) return {};
  return sPath;
}

} // namespace

// The name of the meta key giving a number field's decimal places.
static const char* const kDecimalsKey = "decimals";

// The handlers are added inside the creating function, so they are hooked once for a widget it
// makes and not on each call. What belongs to the row, such as user data, value and path mode, is
// for the caller to set afterwards.
AdvanceEditBox* DynamicDataView::makeValueBox(uint64_t uKindHash) {
  MyGUI::Widget* pWidget = getRowWidget(
      uKindHash,
      [this] {
        auto* pBox = m_pContentPanel
                         ->createWidgetT("AdvanceEditBox", "EditorEditBox", MyGUI::IntCoord(),
                                         MyGUI::Align::Left | MyGUI::Align::Top, "")
                         ->castType<AdvanceEditBox>();
        pBox->setColours(style->editBoxColour, style->editBoxEditingColour, style->editBoxBarColour,
                         style->editBoxHoveredColour);
        pBox->setTextColour(style->editTextColour);
        pBox->eventTab += MyGUI::newDelegate(this, &DynamicDataView::onEditBoxTab);
        pBox->eventValueChanged += MyGUI::newDelegate(this, &DynamicDataView::onEditBoxValueChanged);
        hookEditBox(pBox);
        return static_cast<MyGUI::Widget*>(pBox);
      },
      false);
  return pWidget->castType<AdvanceEditBox>();
}

void DynamicDataView::addValueField(const RowRect& rect, const Value& value, uint64_t uKey,
                                    const DynamicTemplate::Meta* pMeta) {
  m_uCurrentKey = uKey;
  const std::string sType = metaTypeName(pMeta);
  // The type decides before the value's kind, so a null value of type texture still gets a path
  // box, with empty text, in place of the read-only null.
  if (pMeta != nullptr &&
      (sType == "texture" || sType == "filepath" || sType == "renderable" || sType == "mesh")) {
    addFilePathRow(rect, value, uKey, *pMeta);
    return;
  }
  static const uint64_t s_uValueKind = kindHash("ValueField");
  switch (value.tag()) {
  case ValueTag::Null: {
    MyGUI::Widget* pWidget = getRowWidget(
        s_uValueKind,
        [this] {
          auto* pText = m_pContentPanel->createWidget<MyGUI::TextBox>(
              "TextBox", MyGUI::IntCoord(), MyGUI::Align::Left | MyGUI::Align::Top, "");
          pText->setNeedMouseFocus(false);
          pText->setNeedKeyFocus(false);
          pText->setCaption("null");
          pText->setTextAlign(MyGUI::Align::Left | MyGUI::Align::VCenter);
          pText->setFontName(style->labelFont);
          pText->setTextColour(style->nullTextColour);
          return static_cast<MyGUI::Widget*>(pText);
        },
        false);
    WidgetUserData data;
    data.rect = rect.rect;
    data.relRect = rect.relRect;
    data.key = uKey;
    pWidget->setUserData(data);
    return;
  }
  case ValueTag::Bool: {
    static const uint64_t s_uKind = kindHash("CheckBox");
    MyGUI::Widget* pWidget = getRowWidget(
        s_uKind,
        [this] {
          auto* pBox = m_pContentPanel
                           ->createWidgetT("EditorCheckBox", "EditorCheckBox", MyGUI::IntCoord(),
                                           MyGUI::Align::Left | MyGUI::Align::Top, "")
                           ->castType<EditorCheckBox>();
          pBox->setColours(style->editBoxColour, style->checkFillColour, style->editBoxHoveredColour);
          pBox->eventChanged += MyGUI::newDelegate(this, &DynamicDataView::onCheckBoxChanged);
          hookWidget(pBox);
          return static_cast<MyGUI::Widget*>(pBox);
        },
        false);
    WidgetUserData data;
    data.rect = rect.rect;
    data.relRect = rect.relRect;
    data.key = uKey;
    pWidget->setUserData(data);
    pWidget->castType<EditorCheckBox>()->setChecked(value.getBool());
    return;
  }
  case ValueTag::Vec2:
  case ValueTag::Vec3:
  case ValueTag::Vec4:
    // Relies on Vec2, Vec3 and Vec4 being consecutive tags: for Vec4 the difference is 2, and
    // adding 2 gives four boxes.
    addVectorBoxes(rect, value, uKey, size_t(value.tag()) - size_t(ValueTag::Vec2) + 2, sType == "color");
    return;
  case ValueTag::Object:
  case ValueTag::Array:
    return;
  default:
    if (size_t(value.tag()) >= DynamicData::kValueTagCount) return;
    break;
  }

  AdvanceEditBox* pBox = makeValueBox(s_uValueKind);
  WidgetUserData data;
  data.rect = rect.rect;
  data.relRect = rect.relRect;
  data.key = uKey;
  pBox->setUserData(data);
  if (pMeta != nullptr) {
    const Value& prefix = metaMember(pMeta, "prefix");
    if (!prefix.isNull()) pBox->mPrefix = prefix.asString("");
    const Value& suffix = metaMember(pMeta, "suffix");
    if (!suffix.isNull()) pBox->mSuffix = suffix.asString("");
    const Value& decimals = metaMember(pMeta, kDecimalsKey);
    if (!decimals.isNull()) {
      // Zero is raised to 1, while 3 stays 3. Without the member the box's own setting is left as
      // it is.
      const uint32_t uDecimals = decimals.asUint(1);
      pBox->mDecimals = uDecimals == 0 ? 1 : int32_t(uDecimals);
    }
    // Either member is enough to offer choices. The list is fetched through a callback rather than
    // stored, so it reflects the data at the time of the call.
    if (!metaMember(pMeta, "options").isNull() || !metaMember(pMeta, "optionsCategory").isNull())
      pBox->setChoices([this, uKey] { return valueOptions(uKey); }, metaBool(pMeta, "optionsAllowsCustom"));
  }
  // Set outside the meta block, so a row without a meta object clears it.
  pBox->mPowerOfTwo = metaBool(pMeta, "powerOfTwo");

  const Value& min = metaMember(pMeta, "min");
  const Value& max = metaMember(pMeta, "max");
  switch (value.tag()) {
  case ValueTag::HeapString:
  case ValueTag::InlineString:
    pBox->setString(std::string(value.getString()));
    pBox->setPathMode(false);
    pBox->setPathContent(Uuid());
    break;
  case ValueTag::Float:
  case ValueTag::Double:
    if (hasRange(pMeta, true))
      pBox->setDoubleRange(value.asDouble(0.0), min.asDouble(0.0), max.asDouble(1.0));
    else
      pBox->setDouble(value.asDouble(0.0));
    break;
  case ValueTag::Uint:
    // A Uint is edited in a 64-bit box, so readBox hands it back as a U64 reading, although the
    // node's own kind is Uint.
    if (hasRange(pMeta, false))
      pBox->setU64Range(value.asUint(0), min.asUint(0), max.asUint(1));
    else
      pBox->setU64(value.asUint(0));
    break;
  case ValueTag::Int:
    if (hasRange(pMeta, false)) {
      const int32_t iMin = min.asInt(0), iMax = max.asInt(1);
      pBox->setIntRange(value.asInt(0), iMin, iMax, iMin, iMax);
    } else {
      // The lower bound is written as a subtraction because 2147483648 does not fit an int, so the
      // plain negative literal would have a wider type.
      pBox->setInt(value.asInt(0), -2147483647 - 1, 2147483647);
    }
    break;
  case ValueTag::UInt64:
    if (hasRange(pMeta, false))
      pBox->setU64Range(value.asUInt64(0), min.asUInt64(0), max.asUInt64(1));
    else
      pBox->setU64(value.asUInt64(0));
    break;
  case ValueTag::Uuid: {
    const Uuid uuid = value.getUuid();
    // The id is assigned to the box directly. setEditing runs only when the kind or the id
    // differs, so a rebuild with the same id leaves the box alone.
    if (pBox->mKind != AdvanceEditBox::Kind_Uuid || pBox->mUuid != uuid) {
      pBox->mKind = AdvanceEditBox::Kind_Uuid;
      pBox->mUuid = uuid;
      pBox->setEditing(false, false);
    }
    break;
  }
  default:
    break;
  }
}

void DynamicDataView::addFilePathRow(RowRect rect, const Value& value, uint64_t uKey,
                                     const DynamicTemplate::Meta& meta) {
  const std::string sType = metaTypeName(&meta);
  const Value& icon = metaMember(&meta, "icon");
  // A string icon in the meta object wins over the type. Without one, renderable gets its own
  // picture, and texture, filepath and mesh share the other.
  const std::string sIcon = icon.isString()         ? std::string(icon.getString())
                            : sType == "renderable" ? "$GAME_DATA/Gui/Editor/ed_icon_rendable.png"
                                                    : "$GAME_DATA/Gui/Editor/ed_icon_newfile.png";
  RowRect iconRect = rect;
  iconRect.rect.right = style->fileIconWidth;
  // Both edges now use the same relative position, so the icon's width comes from the pixel values
  // alone and does not grow with the row.
  iconRect.relRect.right = iconRect.relRect.left;
  addImage(iconRect, sIcon, MyGUI::Colour::White);

  std::function<void()> fnRefresh;
  if (sType == "texture") {
    TextureBox* pPreview = addTextureBox(iconRect);
    // Run at once for the first picture, then kept in the edit box's user data, where commitEdit
    // runs it after an edit. It holds a raw pointer, so the preview box must live as long as that
    // user data. For other types it stays empty, which commitEdit tests for.
    fnRefresh = [this, pPreview, uKey] { previewTexture(pPreview, uKey); };
    fnRefresh();
  }
  addClickArea(iconRect, [this, uKey] { chooseFile(uKey); }, {});

  // Replaces the left offset instead of adding to it: with an icon width of 20 and a gap of 4, the
  // path box starts at 24.
  rect.rect.left = style->fileIconWidth + style->fileIconGap;
  static const uint64_t s_uKind = kindHash("FilePath");
  AdvanceEditBox* pBox = makeValueBox(s_uKind);
  WidgetUserData data;
  data.rect = rect.rect;
  data.relRect = rect.relRect;
  data.onRefresh = std::move(fnRefresh);
  data.key = uKey;
  pBox->setUserData(data);
  pBox->setColours(style->editBoxColour, style->editBoxEditingColour, style->editBoxBarColour,
                   style->editBoxHoveredColour);
  pBox->setTextColour(style->editTextColour);
  pBox->setString(value.isString() ? std::string(value.getString()) : std::string());
  pBox->setPathMode(true);
  pBox->setPathContent(m_contentUuid);
}

void DynamicDataView::previewTexture(TextureBox* pBox, uint64_t uKey) {
  if (pBox == nullptr) return;
  std::string sPath;
  if (m_pData != nullptr) {
    // Looked up anew on each call, so a refresh after a commit sees the value just stored.
    const Value& value = m_pData->m_root.findByPath(uKey);
    if (value.isString()) sPath = std::string(value.getString());
  }
  sPath = resolvedPath(sPath, m_contentUuid);
  TextureResource* pTexture = nullptr;
  if (!sPath.empty() && g_rigworkResourceManager != nullptr)
    pTexture =
        g_rigworkResourceManager->loadFileTexture(sPath, -1, -1, resource::TextureResourceLayout_RGBA8, 0, 0);
  // The new texture is loaded before the old one is released, so reloading the same file goes from
  // one hold to two and back to one, without dropping to none in between. The release must precede
  // setWidgetTexture, since it finds the old texture through the box.
  releasePreview(pBox);
  setWidgetTexture(pBox, pTexture, 0, false, 0.0f, 1.0f, 1.0f, 0.0f);
}

void DynamicDataView::releasePreview(MyGUI::Widget* pWidget) {
  // Each load holds the file texture once more; the box keeps exactly one hold.
  auto* pSubSkin = dynamic_cast<TextureSubSkin*>(pWidget->getSubWidgetMain());
  if (pSubSkin == nullptr || pSubSkin->mTexture == nullptr) return;
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->destroyFileTexture(pSubSkin->mTexture);
  // Cleared so that a second call does not release the same hold again.
  pSubSkin->mTexture = nullptr;
}

void DynamicDataView::addVectorBoxes(RowRect rect, const Value& value, uint64_t uKey, size_t uCount,
                                     bool bColour) {
  static const char* const s_arrPrefixes[4] = {"x - ", "y - ", "z - ", "w - "};
  static const char* const s_arrColourPrefixes[4] = {"r - ", "g - ", "b - ", "a - "};
  static const MyGUI::Colour s_arrTints[4] = {{1.0f, 0.65f, 0.65f, 1.0f},
                                              {0.65f, 1.0f, 0.65f, 1.0f},
                                              {0.65f, 0.65f, 1.0f, 1.0f},
                                              {1.0f, 1.0f, 1.0f, 1.0f}};
  VectorEditGroup group;
  for (size_t i = 0; i < uCount; ++i) {
    // The components share one key, so the index in the kind hash is what tells their widgets
    // apart.
    AdvanceEditBox* pBox = makeValueBox(kindHash("VectorField", i));
    pBox->mPrefix = bColour ? s_arrColourPrefixes[i] : s_arrPrefixes[i];
    pBox->mTint = bColour ? s_arrTints[i] : MyGUI::Colour::White;
    WidgetUserData data;
    data.rect = rect.rect;
    data.relRect = rect.relRect;
    data.key = uKey;
    pBox->setUserData(data);
    const double fComponent = double(vectorComponent(value, i));
    // Colour components are limited to 0 to 1 and other vectors are unbounded; min and max from
    // the meta object play no part in either.
    if (bColour)
      pBox->setDoubleRange(fComponent, 0.0, 1.0);
    else
      pBox->setDouble(fComponent);
    // Moves down between boxes but not after the last: with a row height of 20, a Vec3 has its
    // boxes at 0, 20 and 40, and the cursor ends 40 lower, on the last box's row.
    if (i + 1 < uCount) {
      m_cursor.y += style->rowHeight;
      rect.rect.top += style->rowHeight;
      rect.rect.bottom += style->rowHeight;
    }
    group.vecEditBoxes.push_back(pBox);
  }
  // Replaces the group of an earlier build, so commitEdit reads the boxes made now.
  m_mapVectorEditGroups[uKey] = std::move(group);
}
