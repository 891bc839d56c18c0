#pragma once
// The GUI toolkit's data manager: finds the files it asks for by bare name in the GUI folders of
// the game data (and the system's font folder for fonts), reads them as streams.
#include <string>
#include <vector>

#include <MyGUI_DataManager.h>

class GuiDataManager : public MyGUI::DataManager {
public:
  // Folders searched in order; file-system paths.
  explicit GuiDataManager(std::vector<std::string> vecFolders);

  MyGUI::IDataStream* getData(const std::string& sName) const override;
  void freeData(MyGUI::IDataStream* pData) override;
  bool isDataExist(const std::string& sName) const override;
  const MyGUI::VectorString& getDataListNames(const std::string& sPattern) const override;
  const std::string& getDataPath(const std::string& sName) const override;

private:
  std::string find(const std::string& sName) const;

  std::vector<std::string> m_vecFolders;
  mutable MyGUI::VectorString m_vecListNames;
  mutable std::string m_sPath;
};
