#pragma once
// The container windows of the kinds of item a part stores (ammunition, batteries, chemicals,
// fertilizer, gas canisters, seeds, water): the container window with the kind's own window layout
// ("Interactable/Interactable_Container<Kind>.layout") and its item cells for the part's grid
// ("Interactable/ItemSlot_<Kind>.layout"; the player's grid keeps the plain cells). Scripts make them
// with bv.gui.create<Kind>ContainerGui. Main thread, like every window.
#include "Boltvale/items/ContainerGui2.h"

#include <string>

class ContainerKindGui : public ContainerGui2 {
public:
  explicit ContainerKindGui(const char* szKind);
  std::string getLayoutPath() const override;
  const std::string& getKind() const { return m_sKind; }

  static std::string slotLayoutOf(const std::string& sKind);
  static std::string windowLayoutOf(const std::string& sKind);

private:
  std::string m_sKind;
};

class AmmunitionContainerGui final : public ContainerKindGui {
public:
  AmmunitionContainerGui() : ContainerKindGui("Ammunition") {}
};

class BatteryContainerGui final : public ContainerKindGui {
public:
  BatteryContainerGui() : ContainerKindGui("Battery") {}
};

class ChemicalContainerGui final : public ContainerKindGui {
public:
  ChemicalContainerGui() : ContainerKindGui("Chemical") {}
};

class FertilizerContainerGui final : public ContainerKindGui {
public:
  FertilizerContainerGui() : ContainerKindGui("Fertilizer") {}
};

class GasContainerGui final : public ContainerKindGui {
public:
  GasContainerGui() : ContainerKindGui("Gas") {}
};

class SeedContainerGui final : public ContainerKindGui {
public:
  SeedContainerGui() : ContainerKindGui("Seed") {}
};

class WaterContainerGui final : public ContainerKindGui {
public:
  WaterContainerGui() : ContainerKindGui("Water") {}
};
