# The detail pages: sources and QML of this folder, paths from src/views.
set(detail_sources
    detail/content_detail_controller.h
    detail/content_detail_controller.cpp
)
set(detail_qml
    detail/ContentDetailScreen.qml
)
foreach(file ${detail_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
# The trailer's video site is a build setting.
set_source_files_properties(detail/content_detail_controller.cpp PROPERTIES
    COMPILE_DEFINITIONS "VANTRI_TRAILER_BASE_URL=\"${VANTRI_TRAILER_BASE_URL}\"")
