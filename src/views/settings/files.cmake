# The settings pages: sources and QML of this folder, paths from src/views.
set(settings_sources
    settings/settings_controller.h
    settings/settings_controller.cpp
)
set(settings_qml
    settings/SettingScreen.qml
    settings/SettingLockWidget.qml
    settings/LockCategoryList.qml
    settings/SettingChoiceRow.qml
    settings/SettingAccountDialog.qml
    settings/SettingThemeDialog.qml
    settings/SettingLanguageDialog.qml
    settings/SettingStreamDialog.qml
    settings/SettingSubtitleDialog.qml
    settings/SettingClearDialog.qml
)
# The parental-control dialogs.
list(APPEND settings_sources
    settings/setting_lock_controller.h
    settings/setting_lock_controller.cpp
)
foreach(file ${settings_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
