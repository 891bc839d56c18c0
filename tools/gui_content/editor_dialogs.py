"""The English texts of the editors' file dialogs and of the tile editor's settings window."""

TAGS = {
    "EDITOR_DIALOG_OPEN": "Open",
    "EDITOR_DIALOG_SAVE": "Save",
    "EDITOR_DIALOG_ALL_FILES": "All files",
    "EDITOR_DIALOG_NO_DATA_FOLDER": "The data folder cannot be shown",
    "EDITOR_DIALOG_NO_NAME": "Type or pick a file name",
    "EDITOR_DIALOG_OUTSIDE_DATA": "Only files inside the data folders",
    "EDITOR_DIALOG_NO_SUCH_FILE": "There is no such file",
    "EDITOR_DIALOG_NO_SUCH_FOLDER": "There is no such folder",
    "EDITOR_DIALOG_CONFIRM_REPLACE": "The file exists: save again to replace it",
    "EDITOR_DIALOG_OPEN_TITLE": "Open a data file",
    "EDITOR_DIALOG_SAVE_TITLE": "Save the data file as",
    "PLOTSMITH_SETTINGS_TITLE": "Editor settings",
    "PLOTSMITH_SETTINGS_CAMERA": "Camera",
    "PLOTSMITH_SETTINGS_DATA_FILE": "Data file",
    "PLOTSMITH_SETTINGS_FOV": "Field of view",
    "PLOTSMITH_SETTINGS_VIEW": "View",
    "PLOTSMITH_SETTINGS_VIEW_HEADER": "View settings",
    "PLOTSMITH_SETTINGS_FOG": "Fog",
    "PLOTSMITH_SETTINGS_FAR_PLANE": "Far plane",
    "PLOTSMITH_SETTINGS_TIME_OF_DAY": "Time of day",
}
