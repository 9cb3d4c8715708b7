#pragma once

// Contract: the rules of the home screen that decide what is shown: the tile width and the
// information box position for the window size, the highlighted and opened tiles with the
// 300 ms delay of the panel, which categories a panel lists (without the hidden ones), the
// PIN gate on adult titles, and the navigation a choice leads to. The QML page does layout
// and bindings and moves the strip when scrollRequested() asks. The content state holder
// and the services outlive the controller. UI thread only.

#include <functional>

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "models/category/category_model.h"
#include "shared/utils/enums.h"

class ContentBloc;
class StorageRepository;
class UtilRepository;

class HomeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY layoutChanged)
    Q_PROPERTY(double tileWidth READ tileWidth NOTIFY layoutChanged)
    Q_PROPERTY(double infoBoxWidth READ infoBoxWidth NOTIFY layoutChanged)
    Q_PROPERTY(double infoBoxX READ infoBoxX NOTIFY infoBoxChanged)
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusChanged)
    Q_PROPERTY(int openedIndex READ openedIndex NOTIFY focusChanged)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(QString deviceKey READ deviceKey CONSTANT)

public:
    static constexpr int kTiles = 6;
    static constexpr int kReplayTile = 4;
    static constexpr int kSearchTile = 5;
    static constexpr int kPanelDelayMs = 300;
    static constexpr int kOpenDelayMs = 100;

    explicit HomeController(QObject *parent = nullptr); // services from the root view
    HomeController(ContentBloc &content, StorageRepository &storage, UtilRepository &util,
                   QObject *parent = nullptr);

    double windowWidth() const { return m_windowWidth; }
    void setWindowWidth(double width);
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen);

    static double tileWidthFor(double windowWidth, bool fullScreen);
    // Left edge of the information box: over the left part of the window, or over the
    // right part while tile 0 is highlighted.
    static double infoBoxXFor(double windowWidth, bool fullScreen, int focusedIndex);
    double tileWidth() const { return tileWidthFor(m_windowWidth, m_fullScreen); }
    double infoBoxWidth() const { return tileWidth() + 50; }
    double infoBoxX() const { return infoBoxXFor(m_windowWidth, m_fullScreen, m_focusedIndex); }

    // The device's identity as the portal gave it at this start.
    static QString macAddress();
    static QString deviceKey();
    // The account's expiry for the information box: the local date ("yyyy-MM-dd") of
    // `expireAt`, seconds since 1970 as the server sent them. Empty for an account without
    // expiry (empty, "null" or "0"); any other text that is not a date is shown as it came.
    Q_INVOKABLE static QString expiryText(const QString &expireAt);

    int focusedIndex() const { return m_focusedIndex; }
    int openedIndex() const { return m_openedIndex; }

    // The arrows.
    Q_INVOKABLE void skip(bool forward);
    // A tile was clicked.
    Q_INVOKABLE void click(int index);

    // The categories panel `tile` (0 live, 1 movies, 2 series) lists: the content state's
    // list of that kind without the hidden ones, as {title, position} maps.
    Q_INVOKABLE QVariantList panelCategories(int tile) const;
    // An entry of such a panel was chosen (its position in panelCategories(tile)).
    Q_INVOKABLE void selectCategory(int tile, int position);
    // An entry of the search panel: 0 channels, 1 movies, 2 series.
    Q_INVOKABLE void search(int entry);

    static ContentsType kindOfTile(int tile);
    QList<CategoryPtr> shownCategories(ContentsType kind) const;

Q_SIGNALS:
    void layoutChanged();
    void infoBoxChanged();
    void focusChanged();
    // Move the strip so that `firstIndex` is the first visible tile.
    void scrollRequested(int firstIndex, bool animated);
    void openChannels();
    void openContents(int kind); // ContentsType
    void openReplay();
    void openSearch(int kind); // ContentsType

private:
    void focus(int index);
    void openAfterDelay();
    void open(ContentsType kind, int position);
    // Emits `opened` after `delayMs`, unless a page is on its way already: a double click or
    // a held key opens one page.
    void openPageSoon(int delayMs, std::function<void()> opened);

    QPointer<ContentBloc> m_content;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    double m_windowWidth = 1280;
    bool m_fullScreen = false;
    int m_focusedIndex = -1;
    int m_openedIndex = -1;
    bool m_pageOpening = false;
};
