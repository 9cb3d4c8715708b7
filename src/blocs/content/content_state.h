#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "models/program/program_model.h"
#include "shared/utils/enums.h"

struct ContentState
{
    ContentProcessStatus status = ContentProcessStatus::INIT;
    QList<CategoryPtr> movieCategories;
    QList<CategoryPtr> seriesCategories;
    QList<CategoryPtr> channelCategories;
    QList<ContentPtr> movies;
    QList<ContentPtr> series;
    QList<ChannelPtr> channels;
    QString searchTitle;       // filter of the list screens
    QString secondSearchTitle; // filter of the search screen and the catch-up channels
    int selectedCategoryIndex = -1;
    int selectedContentIndex = -1;
    std::optional<QList<ProgramPtr>> programs; // of the channel the catch-up screens show
    int selectedProgramIndex = -1;

    // The category list of one kind (live, movies or series); empty for the other kinds.
    [[nodiscard]] const QList<CategoryPtr> &categoriesOf(ContentsType kind) const
    {
        static const QList<CategoryPtr> none;
        switch (kind) {
        case ContentsType::channel:
            return channelCategories;
        case ContentsType::movie:
            return movieCategories;
        case ContentsType::series:
            return seriesCategories;
        default:
            return none;
        }
    }

    // The lists with nothing in them, the rest unchanged.
    [[nodiscard]] ContentState withoutLists() const
    {
        ContentState next = *this;
        next.movieCategories.clear();
        next.seriesCategories.clear();
        next.channelCategories.clear();
        next.movies.clear();
        next.series.clear();
        next.channels.clear();
        return next;
    }
    [[nodiscard]] ContentState withStatus(ContentProcessStatus next) const
    {
        ContentState copy = *this;
        copy.status = next;
        return copy;
    }

    // Records compare by identity (shared_ptr equality); the second search text, the
    // programmes and their selection do not count, so changing only them publishes
    // nothing unless the status changes too.
    bool operator==(const ContentState &other) const
    {
        return status == other.status && movieCategories == other.movieCategories &&
               seriesCategories == other.seriesCategories &&
               channelCategories == other.channelCategories && movies == other.movies &&
               series == other.series && channels == other.channels &&
               searchTitle == other.searchTitle &&
               selectedCategoryIndex == other.selectedCategoryIndex &&
               selectedContentIndex == other.selectedContentIndex;
    }
};

struct LoadContents
{
    QString m3uUrl; // empty for an Xtream account
};
struct ClearContents
{};
struct SelectContent
{
    bool isCategory = false;
    int index = -1;
};
struct SearchContentTitle
{
    bool isFirst = true;
    QString title;
};
struct ClearContentSearch
{
    bool isFirst = true;
};
struct LikedContent
{
    ContentsType contentType = ContentsType::none;
    QString id;
    bool liked = false;
};
struct WatchedContent
{
    ContentsType contentType = ContentsType::none;
    QString id;
};
struct AddToContinueMovies
{
    QString id;
    double progress = 0.0;
};
struct ClearLocalContent
{
    ContentsType contentType = ContentsType::none;
};
struct UpdatePrograms
{
    QList<ProgramPtr> programs;
};
struct SelectProgram
{
    int index = -1;
};
