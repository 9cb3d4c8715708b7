# The search pages: sources and QML of this folder, paths from src/views.
set(search_sources)
set(search_qml
    search/SearchScreen.qml
)
foreach(file ${search_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
