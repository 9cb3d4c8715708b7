#pragma once

// A deterministic Xtream catalogue in the shape of real panel answers, with their type
// quirks: numbers sent as strings and not consistently ("rating" a text, "" or a real;
// "rating_5based" an integer or a real), null category ids and custom_sid, "\/" escapes next
// to raw UTF-8, names that are pure numbers, backdrop lists, mixed container extensions.
// The same arguments always give the same bytes.

#include <QByteArray>

struct XtreamCatalogueText
{
    QByteArray movieCategories;
    QByteArray seriesCategories;
    QByteArray channelCategories;
    QByteArray movies;
    QByteArray series;
    QByteArray channels;

    qint64 totalBytes() const
    {
        return movieCategories.size() + seriesCategories.size() + channelCategories.size() +
               movies.size() + series.size() + channels.size();
    }
};

XtreamCatalogueText generateXtreamCatalogue(qsizetype movies = 100000, qsizetype series = 20000,
                                            qsizetype channels = 30000, quint64 seed = 1);
