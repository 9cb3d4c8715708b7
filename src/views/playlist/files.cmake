# The playlist pages: sources and QML of this folder, paths from src/views.
set(playlist_sources
    playlist/playlist_controller.h playlist/playlist_controller.cpp
    playlist/add_playlist_controller.h playlist/add_playlist_controller.cpp
)
set(playlist_qml
    playlist/PlaylistScreen.qml
    playlist/PlaylistItem.qml
    playlist/AddPlaylistView.qml
)
foreach(file ${playlist_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
