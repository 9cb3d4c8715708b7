#pragma once

// Contract: the rows of the movie and series list page, kept fast for catalogues of a
// hundred thousand items. ContentListFilter answers "which items does this category list,
// kept to this title filter, in this order" as positions into the kind's item list; what
// it learns about a list (items by category, lower-cased titles, each sort order) is
// built once per list on a worker as soon as the list is shown, piece by piece, and
// dropped when another list comes. A question asked before the pieces it needs are ready
// learns a piece nobody has started itself and waits only for one being learnt: a move
// right after opening costs the items by category, a sort that one order. The two list
// models hand QML one row at a time, so only the rows on screen are ever read. Needs only
// Qt Core. Used from the UI thread only.

#include <memory>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include "models/category/category_model.h"
#include "models/content/content_model.h"
#include "models/search/title_search.h"
#include "views/widgets/category_list_model.h"

class ContentListFilter
{
public:
    // The sort options in menu order; their texts are shown untranslated.
    enum Sort {
        Default,
        Added,
        TitleAscending,
        TitleDescending,
        Rating,
        SortCount
    };
    static QString sortText(int sort);

    ContentListFilter() = default;
    ~ContentListFilter();
    ContentListFilter(const ContentListFilter &) = delete;
    ContentListFilter &operator=(const ContentListFilter &) = delete;

    // Starts learning `items` on a worker, unless it is the list already learnt: what
    // select() needs later is then ready, or a piece of it nearly.
    void learn(const QList<ContentPtr> &items);

    // The positions in `items` of the records that category `categoryId` lists, whose
    // lower-cased title contains the lower-cased `search`, in `sort` order: "all" every
    // item, "continue-watching" those with progress, "recent" the watched ones,
    // "favorites" the liked ones, any other id the items of that category. Sorts are
    // stable: equal keys keep the catalogue's order.
    QList<int> select(const QList<ContentPtr> &items, const QString &categoryId,
                      const QString &search, int sort);

    // Whether `items` is the list the filter has learnt (same records, same order).
    bool knows(const QList<ContentPtr> &items) const;

    // "added" read as whole seconds, "rating" as a real; anything else counts as 0.
    static qint64 addedSeconds(const QString &added);
    static double ratingValue(const QString &rating);

private:
    // What a list teaches, in pieces that need nothing of each other, learnt by the worker
    // in this order or by select() first: the records' texts never change (only their
    // marks do, and those are read here, live).
    enum Piece {
        Categories,
        Titles,
        TitleOrders, // A - Z and Z - A
        AddedOrder,
        RatingOrder,
        PieceCount
    };
    struct Lesson;
    // The lesson of the list, once `piece` is learnt.
    const Lesson &learnt(Piece piece);

    // Held so that its records, and the address that identifies it, stay ours.
    QList<ContentPtr> m_items;
    std::shared_ptr<Lesson> m_lesson;
};

class ContentRowListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        WatchedRole,
        LikedRole,
        AddedRole,
        ProgressRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows are `rows` positions of `items`. Resets when they changed (and returns true);
    // otherwise, with `marksChanged`, only the marks of the rows are redrawn.
    bool setRows(const QList<ContentPtr> &items, QList<int> rows, bool marksChanged);
    // The records' marks changed in place.
    void redrawMarks();
    int size() const { return int(m_rows.size()); }
    ContentPtr at(int row) const;
    QList<ContentPtr> contents() const;

    // The day of an "added" time, "yyyy-MM-dd" in local time.
    static QString addedDate(const QString &added);

private:
    QList<ContentPtr> m_items;
    QList<int> m_rows;
};
