# The content pages: sources and QML of this folder, paths from src/views.
set(content_sources)
set(content_qml
    content/ContentScreen.qml
)
foreach(file ${content_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
