/*
 * Loads icon set XML files as MyGUI resources under names the caller picks. loadContentIconSet
 * does the work: it changes the resource name and texture path in the parsed tree, leaves the file
 * on disk as it is, and hands the tree to the resource manager. loadOwnIconSet and
 * loadBuiltInIconSet choose the file and name for it, and skip the load when the resource exists.
 */
#include "ugc/ContentIconSet.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <MyGUI.h>

namespace {

// A texture of a content's icon set is read below a data root: no absolute path, no ".." step.
bool textureStaysInside(const std::string& sTexture) {
  // The colon test covers drive letters such as "C:\a.png", which do not start with a slash.
  if (sTexture.empty() || sTexture[0] == '/' || sTexture[0] == '\\' ||
      sTexture.find(':') != std::string::npos || sTexture.find('\0') != std::string::npos)
    return false;
  size_t uStart = 0;
  for (;;) {
    // Both slash kinds split steps, and a step has to be exactly ".." to be refused. "a/../b.png"
    // fails at its second step (uStart 2, uStop 4), while "a..b/c.png" passes.
    const size_t uEnd = sTexture.find_first_of("/\\", uStart);
    const size_t uStop = uEnd == std::string::npos ? sTexture.size() : uEnd;
    if (sTexture.compare(uStart, uStop - uStart, "..") == 0) return false;
    if (uEnd == std::string::npos) return true;
    uStart = uEnd + 1;
  }
}

} // namespace

bool loadContentIconSet(const std::string& sIconSetFile, const std::string& sResourceName,
                        const std::string& sContentKey) {
  const std::string sPath = DirectoryManager::resolvePath(sIconSetFile);
  MyGUI::xml::Document document;
  if (!document.open(sPath) || document.getRoot() == nullptr) {
    RW_LOG_ERROR("Unable to open file: '", sPath, "'");
    return false;
  }
  MyGUI::xml::ElementPtr pRoot = document.getRoot();
  MyGUI::xml::ElementEnumerator resources = pRoot->getElementEnumerator();
  // The first resource and its first group are adjusted; further ones in the file are loaded as
  // written.
  if (resources.next("Resource")) {
    MyGUI::xml::ElementPtr pResource = resources.current();
    pResource->setAttribute("name", sResourceName);
    MyGUI::xml::ElementEnumerator groups = pResource->getElementEnumerator();
    if (groups.next("Group")) {
      MyGUI::xml::ElementPtr pGroup = groups.current();
      std::string sTexture;
      if (pGroup->findAttribute("texture", sTexture)) {
        // A bare texture name is a picture of the content's own "Gui" folder.
        const std::string sRewritten = !sTexture.empty() && sTexture[0] == '$'
                                           ? DirectoryManager::replaceContentKey(sTexture, sContentKey)
                                           : sContentKey + "/Gui/" + sTexture;
        // The raw name is tested too because the prefix would hide some bad ones: "/x.png" becomes
        // key + "/Gui//x.png", which no longer starts with a slash, and an empty name becomes a
        // bare folder.
        if (!textureStaysInside(sTexture) || !textureStaysInside(sRewritten)) {
          RW_LOG_ERROR("The icon set '", sIconSetFile, "' was refused: its texture '", sTexture,
                       "' leads outside its content");
          return false;
        }
        pGroup->setAttribute("texture", sRewritten);
      }
    }
  }
  MyGUI::ResourceManager& resourceManager = MyGUI::ResourceManager::getInstance();
  // The old resource goes after the new file has parsed and its texture has passed, so a refused
  // file leaves the loaded set in place.
  if (resourceManager.isExist(sResourceName)) resourceManager.removeByName(sResourceName);
  resourceManager.loadFromXmlNode(pRoot, "", MyGUI::Version::parse(pRoot->findAttribute("version")));
  return true;
}

void loadOwnIconSet(const std::string& sResourceName, const std::string& sContentKey) {
  if (sResourceName.empty() || sContentKey.empty() || MyGUI::ResourceManager::getInstancePtr() == nullptr ||
      MyGUI::ResourceManager::getInstance().isExist(sResourceName))
    return;
  const std::string sFile = sContentKey + "/Gui/IconMap.xml";
  // The result is not passed on, and a failure is not remembered: the next call tries the file
  // again.
  if (DirectoryManager::pathExists(sFile)) loadContentIconSet(sFile, sResourceName, sContentKey);
}

bool loadBuiltInIconSet(uint32_t uContentFlag) {
  struct BuiltIn {
    uint32_t uFlag;
    const char* szResource;
    const char* szKey;
    const char* szFile;
  };
  static constexpr BuiltIn kSets[] = {
      {0x01, "ItemIconsSet0", "$GAME_DATA", "/Gui/IconMap.xml"},
      {0x02, "ItemIconsSetChallenge0", "$CHALLENGE_DATA", "/Gui/IconMapChallenge.xml"},
      {0x04, "ItemIconsSetSurvival0", "$SURVIVAL_DATA", "/Gui/IconMapSurvival.xml"}};
  // Roots found without a set: the items of those roots keep the pictures the game draws of them.
  static uint32_t s_uMissing = 0;
  if (MyGUI::ResourceManager::getInstancePtr() == nullptr) return false;
  MyGUI::ResourceManager& resources = MyGUI::ResourceManager::getInstance();
  for (const BuiltIn& set : kSets) {
    // Flags are compared whole, not bit by bit: 0x03 matches no row and ends in false.
    if (set.uFlag != uContentFlag) continue;
    if (resources.isExist(set.szResource)) return true;
    // Asked after isExist, so a set loaded some other way is still found. A bit set here lasts
    // until the program ends and spares further disk lookups.
    if (s_uMissing & set.uFlag) return false;
    const std::string sFile = std::string(set.szKey) + set.szFile;
    if (!DirectoryManager::pathExists(sFile) || !loadContentIconSet(sFile, set.szResource, set.szKey)) {
      s_uMissing |= set.uFlag;
      return false;
    }
    return true;
  }
  return false;
}
