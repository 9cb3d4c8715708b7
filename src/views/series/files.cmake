# The series pages: sources and QML of this folder, paths from src/views.
set(series_sources
    series/series_season_controller.h
    series/series_season_controller.cpp
)
set(series_qml
    series/SeriesSeasonScreen.qml
    series/SeasonItem.qml
    series/EpisodItem.qml
)
foreach(file ${series_qml})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
