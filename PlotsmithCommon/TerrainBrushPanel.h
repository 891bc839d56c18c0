#pragma once
// The ground tools' two side panels, described row by row on every refresh of the interface: the
// terrain brush panel (the height tool's operation, "Height", "Flatten" or "Smooth", and the
// switch that floods the tile with water planes or takes them away) and the grass list (a check
// box per clutter kind; the checked ones are what the clutter tool paints). Water planes are
// instances of the water prefab, one per 64 x 64 m, each a volume of water below the ground's
// rest height, which the game reads from the prefab's water node. Main thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class WidgetLayout;

namespace plotsmith {

class Plotsmith;
struct Entity;

// The water prefab every water plane is an instance of.
inline constexpr const char* kWaterPrefabPath =
    "$SURVIVAL_DATA/LocalPrefabs/environment_prefabs/Water.prefab";
// The prefab flag of a water plane (such instances are never selected).
inline constexpr uint32_t kWaterPlaneFlag = 0x8;

// A prefab instance whose flags carry the water plane's.
bool isWaterPlane(const Plotsmith& core, const Entity& entity);
// The water planes of the open tile, in entity list order.
std::vector<Entity> findWaterPlanes(const Plotsmith& core);
// With a ground: takes every water plane away when there is one, else places one per 64 x 64 m of
// the ground. Nothing without a ground.
void toggleWaterPlanes(Plotsmith& core);

// The top of every water plane as a blue grid of lines (4 m apart) over its 64 x 64 m, so that the
// water shows through the ground's lines where the ground lies below it.
void drawWaterPlanes(const Plotsmith& core);

// The check boxes of the grass list, one per clutter kind by its index in the process's list;
// kept for the process (a tool or tile change keeps them).
inline constexpr size_t kGrassSlots = 255;
std::array<bool, kGrassSlots>& grassValues();

// The panel's rows: the three operations (the active one highlighted) and, with a ground, a
// separator and "Water (on/off)" (highlighted while the tile has a water plane).
void updateTerrainBrushPanel(WidgetLayout& layout, Plotsmith& core);
// In the clutter tool: a check box per clutter kind name, then the clutter tool's kinds rebuilt
// from the checked ones; in the other tools the list is empty and the kinds stay as they are.
void updateGrassList(WidgetLayout& layout, Plotsmith& core, const std::vector<std::string>& vecNames);
// The names of the process's clutter kinds, in list order.
std::vector<std::string> clutterKindNames();

} // namespace plotsmith
