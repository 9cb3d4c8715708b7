#pragma once

// The search tests' catalogue, one M3U playlist. Channel categories: News, Adult Live, Kids
// (after "recent" and "favorites"); movies in Drama and Family, one with an adult title;
// series in XXX and Drama.

#include <QByteArray>

namespace search_catalogue {

inline QByteArray playlist()
{
    struct Entry
    {
        const char *group;
        const char *name;
        const char *path; // "live", "movie" or "series"
    };
    const Entry entries[] = {
        {"News", "World News", "live"},       {"News", "Business", "live"},
        {"Adult Live", "Night Club", "live"}, {"Kids", "Cartoons", "live"},
        {"News", "Newsline", "live"},         {"Drama", "Avatar", "movie"},
        {"Drama", "BRAVE heart", "movie"},    {"Family", "The Storm", "movie"},
        {"Family", "Storm", "movie"},         {"Family", "Zoo", "movie"},
        {"Drama", "Hot Porn Night", "movie"}, {"XXX", "Late Show S01 E01", "series"},
        {"Drama", "Crown S01 E01", "series"}, {"Drama", "Sunny Days S01 E01", "series"},
    };
    QByteArray text = "#EXTM3U\n";
    int n = 0;
    for (const Entry &entry : entries) {
        text += "#EXTINF:-1 group-title=\"" + QByteArray(entry.group) + "\"," + entry.name +
                "\nhttp://127.0.0.1:9/" + entry.path + "/u/p/" + QByteArray::number(n++) +
                (QByteArray(entry.path) == "live" ? ".ts\n" : ".mp4\n");
    }
    return text;
}

} // namespace search_catalogue
