#pragma once

// Contract: the rules of the movie and series list page: its categories (hidden ones left
// out, read once when the kind is set), the category it lists, the items it lists (filtered
// and sorted in C++, worked out again only when the list, the category, the filter text,
// the sort or the marks change), the key moves with the parental PIN gate in front of adult
// categories, the side view filled from the server's details while the pointer rests on a
// row (a late answer for a row the pointer has left is dropped) and the page's back rule.
// Every change of highlight goes through ContentBloc and comes back through its state.
// The content state holder and the services outlive the controller. UI thread only.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "shared/utils/enums.h"
#include "views/content/content_list_model.h"

class ContentBloc;
class ContentRepository;
class StorageRepository;
class UtilRepository;

class ContentListController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        int contentType READ contentTypeValue WRITE setContentTypeValue NOTIFY contentTypeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    Q_PROPERTY(QAbstractListModel *categories READ categoryModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *contents READ contentModel CONSTANT)
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY listsChanged)
    Q_PROPERTY(int contentIndex READ contentIndex NOTIFY listsChanged)
    Q_PROPERTY(QString categoryTitle READ categoryTitle NOTIFY listsChanged)
    Q_PROPERTY(int sortIndex READ sortIndex NOTIFY sortChanged)
    Q_PROPERTY(QString sortText READ sortText NOTIFY sortChanged)
    Q_PROPERTY(QStringList sortOptions READ sortOptions CONSTANT)
    Q_PROPERTY(bool focusOnCategories READ focusOnCategories NOTIFY focusChanged)
    Q_PROPERTY(int initialCategoryRow READ initialCategoryRow NOTIFY contentTypeChanged)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
    Q_PROPERTY(double detailRating READ detailRating NOTIFY detailChanged)
    // Whether the item has a rating at all (many M3U entries have none).
    Q_PROPERTY(bool hasDetailRating READ hasDetailRating NOTIFY detailChanged)
    Q_PROPERTY(QString detailIcon READ detailIcon NOTIFY detailChanged)
    Q_PROPERTY(bool hasDetailInfo READ hasDetailInfo NOTIFY detailChanged)
    Q_PROPERTY(QString detailGenre READ detailGenre NOTIFY detailChanged)
    Q_PROPERTY(QString detailDirector READ detailDirector NOTIFY detailChanged)

public:
    explicit ContentListController(QObject *parent = nullptr); // services from the root view
    ContentListController(ContentBloc &content, ContentRepository &contents,
                          StorageRepository &storage, UtilRepository &util,
                          QObject *parent = nullptr);

    ContentsType contentType() const { return m_kind; }
    // Reads the hidden categories of the kind and lists it.
    void setContentType(ContentsType kind);
    int contentTypeValue() const { return int(m_kind); }
    void setContentTypeValue(int kind) { setContentType(ContentsType(kind)); }

    bool loading() const { return m_loading; }
    QAbstractListModel *categoryModel() { return &m_categoryModel; }
    QAbstractListModel *contentModel() { return &m_rowModel; }
    const QList<CategoryPtr> &categories() const { return m_categoryModel.categories(); }
    QList<ContentPtr> contents() const { return m_rowModel.contents(); }
    CategoryPtr selectedCategory() const { return m_selectedCategory; }
    int categoryIndex() const { return m_categoryIndex; }
    int contentIndex() const { return m_contentIndex; }
    QString categoryTitle() const;
    int sortIndex() const { return m_sortIndex; }
    QString sortText() const { return ContentListFilter::sortText(m_sortIndex); }
    static QStringList sortOptions();
    bool focusOnCategories() const { return m_focusOnCategories; }
    // Where the category column starts when the page opens, -1 at the top.
    int initialCategoryRow() const { return m_initialCategoryRow; }

    ContentPtr detailContent() const { return m_detailContent; }
    bool hasDetail() const { return m_detailContent != nullptr; }
    double detailRating() const;
    bool hasDetailRating() const;
    QString detailIcon() const;
    bool hasDetailInfo() const { return m_detailInfo.has_value(); }
    QString detailGenre() const;
    QString detailDirector() const;

    // The item of row `row` as a QVariant holding its ContentPtr, for the detail page.
    Q_INVOKABLE QVariant contentAt(int row) const;
    // Row `row` asks for the PIN before its detail page opens: its own title or its
    // category's is adult, and the list is not that adult category (entered with the PIN
    // already) but "ALL", a personal list or another category.
    Q_INVOKABLE bool needsPin(int row) const;

    // A click on category `index` (the row has asked for the PIN already).
    Q_INVOKABLE void selectCategory(int index);
    // A key move onto category `index`: an adult title asks for the PIN first, and the
    // move happens only after the right one (then categoryFocusRequested()).
    Q_INVOKABLE void moveCategory(int index);
    // A key move onto row `index` of the item column.
    Q_INVOKABLE void moveContent(int index);
    // The arrow keys on the active column; false when nothing moved.
    Q_INVOKABLE bool moveNext();
    Q_INVOKABLE bool movePrevious();
    // Tab: the other column becomes active; the item column starts at its first row.
    Q_INVOKABLE void toggleFocus();
    // One of the sort options; the item highlight goes.
    Q_INVOKABLE void setSort(int sort);
    // A click on row `index`, before the detail page opens.
    Q_INVOKABLE void openContent(int index);
    // The pointer entered or left row `row`.
    Q_INVOKABLE void hoverEntered(int row);
    Q_INVOKABLE void hoverExited(int row);
    // Escape or the back button: empties the filter and the selection, then
    // closeRequested().
    Q_INVOKABLE void goBack();

Q_SIGNALS:
    void contentTypeChanged();
    void listsChanged();
    void sortChanged();
    void focusChanged();
    void detailChanged();
    // After a key move; the page scrolls its lists.
    void categoryMoved(int index);
    void contentMoved(int index);
    void sortApplied();
    void categoryFocusRequested();
    void closeRequested();

private:
    void refresh();
    const QList<CategoryPtr> &kindCategories() const;
    const QList<ContentPtr> &kindItems() const;
    QCoro::Task<> fetchDetails(quint64 request, ContentPtr content);
    QCoro::Task<> showHighlightLater(quint64 request, ContentPtr content);
    void followHighlight();
    void setDetail(ContentPtr content);
    void dropHover();

    ContentBloc &m_content;
    ContentRepository &m_contents;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    ContentsType m_kind = ContentsType::none;
    CategoryListModel m_categoryModel;
    ContentRowListModel m_rowModel;
    ContentListFilter m_filter;
    QStringList m_lockedCategories;
    CategoryPtr m_selectedCategory;
    // What the rows were worked out from.
    QString m_rowsCategory;
    QString m_rowsSearch;
    int m_rowsSort = -1;
    int m_categoryIndex = -1;
    int m_contentIndex = -1;
    int m_sortIndex = ContentListFilter::Default;
    int m_initialCategoryRow = -1;
    bool m_loading = false;
    bool m_focusOnCategories = true;

    ContentPtr m_detailContent;
    std::optional<JsonMap> m_detailInfo;
    // Bumped by every change of what the side view is to show: a details answer (or a
    // settled highlight) for an older one is dropped.
    quint64 m_hover = 0;
    bool m_hovered = false;
    // The highlighted row's item the side view follows (or is about to) without a pointer.
    ContentPtr m_highlighted;
    bool m_followsHighlight = false;
};
