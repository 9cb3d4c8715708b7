# The detail pages: sources and QML of this folder, paths from src/views.
set(detail_sources)
set(detail_qml
    detail/ContentDetailScreen.qml
)
foreach(file ${detail_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
