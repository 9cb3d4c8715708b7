# The content pages: sources and QML of this folder, paths from src/views.
set(content_sources
    content/content_list_model.h
    content/content_list_model.cpp
    content/content_list_controller.h
    content/content_list_controller.cpp
)
set(content_qml
    content/ContentScreen.qml
    content/ContentItem.qml
)
foreach(file ${content_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
