#pragma once
// The decal sets that world surfaces can be painted with: named sets of decals, each decal a name
// and its texture's data path. Loaded once at start-up from "$GAME_DATA/Decals/decalsets.json";
// main thread only.
#include <string>
#include <vector>

class DecalManager {
public:
  static constexpr const char* kDecalSetsFile = "$GAME_DATA/Decals/decalsets.json";

  struct Decal {
    std::string sName;
    std::string sTexture;
  };
  struct DecalSet {
    std::string sName;
    std::vector<Decal> vecDecals;
  };

  // A missing list means no decals; a malformed one is logged and refused, and the sets already
  // loaded are kept.
  void loadDecalSets() { loadDecalSets(kDecalSetsFile); }
  void loadDecalSets(const std::string& sDataPath);
  const std::vector<DecalSet>& getDecalSets() const { return m_vecDecalSets; }
  const DecalSet* findDecalSet(const std::string& sName) const;

private:
  std::vector<DecalSet> m_vecDecalSets;
};
