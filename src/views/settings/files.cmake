# The settings pages: sources and QML of this folder, paths from src/views.
set(settings_sources)
set(settings_qml
    settings/SettingScreen.qml
    settings/SettingLockWidget.qml
    settings/LockCategoryList.qml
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
