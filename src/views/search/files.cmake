# The search pages: sources and QML of this folder, paths from src/views.
set(search_sources
    search/search_results.h search/search_results.cpp
    search/search_controller.h search/search_controller.cpp
)
set(search_qml
    search/SearchScreen.qml
    search/SearchCard.qml
    search/SearchChannelItem.qml
    search/SearchContentItem.qml
)
foreach(file ${search_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
