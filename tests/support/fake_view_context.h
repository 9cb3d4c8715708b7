/*
 * Stands in for the screens' side of the services as a ViewContext: each call is appended to a
 * public list or counted, in arrival order, so a test can check which calls came and with what
 * arguments. Only updatePlayList changes what a getter returns; selectedPlaylistId returns
 * whatever the test puts in selected.
 */
#pragma once

// A view context that records what the services ask of the screens' side.

#include <QStringList>

#include "repositories/view_context.h"

class FakeViewContext : public ViewContext
{
public:
    QList<PlayListPtr> list;
    QList<QList<PlayListPtr>> updates;
    QList<QPair<QString, bool>> selections;
    QString selected;
    int clears = 0;
    QStringList expiries;
    QList<std::optional<QString>> loads;
    QList<QPair<ContentsType, QString>> watchedMarks;
    int homeScreens = 0;
    QStringList toasts;
    QStringList startProblems;

    QList<PlayListPtr> playlists() const override { return list; }
    // Records the new list and also makes it what playlists() returns from then on, so a later
    // read by the service sees its own update.
    void updatePlayList(QList<PlayListPtr> next) override
    {
        updates.append(next);
        list = next;
    }
    void selectPlayList(const QString &id, bool alreadySelected) override
    {
        selections.append({id, alreadySelected});
    }
    QString selectedPlaylistId() const override { return selected; }
    void clearContents() override { ++clears; }
    void updateExpired(const QString &expDate) override { expiries.append(expDate); }
    void loadContents(std::optional<QString> m3uUrl) override { loads.append(m3uUrl); }
    void markWatched(ContentsType kind, const QString &id) override
    {
        watchedMarks.append({kind, id});
    }
    void showHomeScreen() override { ++homeScreens; }
    void showToast(const QString &message) override { toasts.append(message); }
    void showStartProblem(const QString &message) override { startProblems.append(message); }
};
