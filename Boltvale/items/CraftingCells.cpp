/*
 * Reads JSON cell values with defaults for anything missing or mistyped, and draws them into MyGUI
 * cells as an icon, a title or a sparkle. The typed readers go through one lookup that tolerates
 * non-objects, so a script's malformed value ends in a default. Cells are stored in an item box as
 * copies and read back by index when drawn. The slot effects live in a fixed-size list, created on
 * demand and reused until the list's owner ends.
 */
#include "Boltvale/items/CraftingCells.h"

#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gui/GuiHelpersCommon.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace crafting {

// The object test comes first because jsoncpp's keyed lookup is an error on an array, string or
// number. The null returned instead fails the type checks of the readers below.
const Json::Value& member(const Json::Value& value, const char* szKey) {
  return value.isObject() ? value[szKey] : Json::Value::nullSingleton();
}

bool boolOf(const Json::Value& value, const char* szKey, bool bDefault) {
  const Json::Value& v = member(value, szKey);
  return v.isBool() ? v.asBool() : bDefault;
}

double numberOf(const Json::Value& value, const char* szKey, double fDefault) {
  const Json::Value& v = member(value, szKey);
  return v.isNumeric() && !v.isBool() && std::isfinite(v.asDouble()) ? v.asDouble() : fDefault;
}

Uuid uuidOf(const Json::Value& value, const char* szKey) {
  const Json::Value& v = member(value, szKey);
  Uuid uuid;
  if (!v.isString() || !Uuid::tryParse(v.asString(), uuid)) return Uuid();
  return uuid;
}

bool parsesAsUuid(const Json::Value& value, const char* szKey) {
  const Json::Value& v = member(value, szKey);
  Uuid uuid;
  return v.isNull() || (v.isString() && Uuid::tryParse(v.asString(), uuid));
}

// The cut at 1.8e19 lies just under 2^64 (about 1.845e19), since converting a larger double to
// uint64_t is undefined. So 7.9 gives 7, -3 gives 0 and 2e19 gives the maximum.
uint64_t ticksOf(const Json::Value& value, const char* szKey, double fDefault) {
  const double f = std::max(numberOf(value, szKey, fDefault), 0.0);
  return f >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : uint64_t(f);
}

// Unlike numberOf, an infinity is clamped here and does not fall back to the default. NaN is
// tested apart because clamp would let it through to the cast. For example, 3e9 becomes
// 2147483647.
int32_t clampedIntOf(const Json::Value& value, const char* szKey, int32_t iDefault) {
  const Json::Value& v = member(value, szKey);
  if (!v.isNumeric() || v.isBool()) return iDefault;
  const double f = v.asDouble();
  if (std::isnan(f)) return iDefault;
  return int32_t(std::clamp(f, -2147483648.0, 2147483647.0));
}

// The pointer refers to the value held by the box, so it must not be kept across setCells on that
// box. Passing false gives null for data of another type, where MyGUI would otherwise throw.
const Json::Value* cellData(MyGUI::ItemBox* pBox, size_t uIndex) {
  if (pBox == nullptr || uIndex >= pBox->getItemCount()) return nullptr;
  return pBox->getItemDataAt<Json::Value>(uIndex, false);
}

void setCells(MyGUI::ItemBox* pBox, const std::vector<Json::Value>& vecData) {
  if (pBox == nullptr) return;
  pBox->removeAllItems();
  for (const Json::Value& data : vecData)
    pBox->addItem(MyGUI::Any(data));
}

// Icon and title exclude each other: the title is filled only when the icon key is empty. With
// bShown false the image is hidden and the text cleared, so a reused cell keeps nothing of its
// former item.
void showItem(MyGUI::Widget* pCell, const char* szImage, const char* szName, const Uuid& item, bool bShown) {
  const std::string sIcon = ShapeGridGui::iconKeyFor(item);
  if (auto* pImage = pCell->findWidget(szImage) ? pCell->findWidget(szImage)->castType<MyGUI::ImageBox>(false)
                                                : nullptr) {
    ShapeGridGui::applyIcon(pImage, item, sIcon);
    pImage->setVisible(bShown && !sIcon.empty());
  }
  if (szName == nullptr) return;
  if (auto* pText =
          pCell->findWidget(szName) ? pCell->findWidget(szName)->castType<MyGUI::TextBox>(false) : nullptr) {
    pText->setCaptionWithReplacing(bShown && sIcon.empty() ? itemTitle(item) : std::string());
    GuiHelpersCommon::wrapCaptionToWidth(pText);
  }
}

void showChild(MyGUI::Widget* pParent, const char* szName, bool bVisible) {
  if (MyGUI::Widget* p = pParent->findWidget(szName)) p->setVisible(bVisible);
}

namespace {
// Effects of the GUI's screen layer have no world.
constexpr uint8_t kScreenLayer = 3;

Vec3 effectPosition(MyGUI::Widget* pWidget) {
  const MyGUI::IntCoord rect = pWidget->getAbsoluteCoord();
  return GuiHelpersCommon::getWidgetEffectPosition(rect.left, rect.top, rect.width, rect.height);
}
} // namespace

SlotEffects::~SlotEffects() {
  for (const std::shared_ptr<Effect>& pEffect : m_vecEffects)
    if (pEffect) {
      pEffect->stopImmediate();
      pEffect->destroy();
    }
}

void SlotEffects::showDone(size_t uSlot, MyGUI::Widget* pCell) {
  if (uSlot >= m_vecEffects.size() || pCell == nullptr) return;
  std::shared_ptr<Effect>& pEffect = m_vecEffects[uSlot];
  if (!pEffect && g_rigworkEffectManager != nullptr)
    pEffect = g_rigworkEffectManager->createEffect(kDoneEffect, EffectManager::kNoWorld, kScreenLayer,
                                                   EffectHost::None, -1);
  // A slot redrawn while its effect plays leaves it running, without a restart or a new position.
  if (!pEffect || pEffect->isPlaying()) return;
  pEffect->setPosition(effectPosition(pCell));
  pEffect->start(0.0f);
}

void SlotEffects::stop(size_t uSlot) {
  if (uSlot < m_vecEffects.size() && m_vecEffects[uSlot] && m_vecEffects[uSlot]->isPlaying())
    m_vecEffects[uSlot]->stop();
}

void SlotEffects::stopAll() {
  for (size_t u = 0; u < m_vecEffects.size(); ++u)
    stop(u);
}

// The static empty pointer gives an out-of-range slot something to refer to, as the result is a
// reference.
const std::shared_ptr<Effect>& SlotEffects::get(size_t uSlot) const {
  static const std::shared_ptr<Effect> kNone;
  return uSlot < m_vecEffects.size() ? m_vecEffects[uSlot] : kNone;
}

void playScreenEffect(MyGUI::Widget* pAt, const char* szEffect) {
  if (pAt == nullptr || g_rigworkEffectManager == nullptr) return;
  g_rigworkEffectManager->playEffect(szEffect, EffectManager::kNoWorld, kScreenLayer, {}, effectPosition(pAt),
                                     Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

} // namespace crafting
