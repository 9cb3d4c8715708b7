# The player_screen pages: sources and QML of this folder, paths from src/views.
set(player_screen_sources
    player_screen/player_screen_controller.h
    player_screen/player_screen_controller.cpp
)
set(player_screen_qml
    player_screen/PlayerScreen.qml
    player_screen/PlayerEpisodList.qml
    player_screen/PlayerEpisodItem.qml
    player_screen/ResumeDialog.qml
)
foreach(file ${player_screen_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
