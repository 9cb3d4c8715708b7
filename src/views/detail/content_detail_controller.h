#pragma once

// Contract: the rules of the detail page of one movie or series: what it shows from the
// catalogue record and from the server's details (Xtream only; an M3U playlist makes no
// request), the favourite button with its toasts, the trailer address and its launch, and
// the page's navigation: one page opened at a time (canNavigate), the series state handed
// over for the seasons page and emptied when the page is left. The QML page does layout and
// pushes the page that openPlayer() / openSeasons() ask for. The state holders and the
// services outlive the controller; a details answer that arrives after it is gone is
// dropped. UI thread only.

#include <functional>

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "models/content/content_model.h"
#include "models/json/loose_json.h"
#include "shared/utils/enums.h"

class ContentBloc;
class ContentRepository;
class EpisodsBloc;
class UtilRepository;

class ContentDetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int contentType READ contentType WRITE setContentType NOTIFY contentChanged)
    Q_PROPERTY(QVariant content READ contentValue WRITE setContentValue NOTIFY contentChanged)
    Q_PROPERTY(bool isMovie READ isMovie NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString poster READ poster NOTIFY contentChanged)
    Q_PROPERTY(QString addedDate READ addedDate NOTIFY contentChanged)
    Q_PROPERTY(double rating READ rating NOTIFY contentChanged)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY contentChanged)
    Q_PROPERTY(QVariantList stars READ stars NOTIFY contentChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY detailsChanged)
    Q_PROPERTY(QString youtubeTrailer READ youtubeTrailer NOTIFY detailsChanged)
    Q_PROPERTY(QString cover READ cover NOTIFY detailsChanged)
    Q_PROPERTY(QString releaseDate READ releaseDate NOTIFY detailsChanged)
    Q_PROPERTY(QString genre READ genre NOTIFY detailsChanged)
    Q_PROPERTY(QString description READ description NOTIFY detailsChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY likedChanged)
    Q_PROPERTY(bool canNavigate READ canNavigate NOTIFY canNavigateChanged)

public:
    // How a star of the rating row is drawn.
    enum Star {
        Empty = 0,
        Half = 1,
        Full = 2
    };
    Q_ENUM(Star)

    static constexpr double kToastBottom = 50;

    explicit ContentDetailController(QObject *parent = nullptr); // services from the root view
    ContentDetailController(ContentBloc &content, EpisodsBloc &episods, ContentRepository &contents,
                            UtilRepository &util, QObject *parent = nullptr);

    int contentType() const { return int(m_contentType); }
    void setContentType(int type);
    QVariant contentValue() const { return QVariant::fromValue(m_content); }
    void setContentValue(const QVariant &value);
    void setContent(ContentsType type, ContentPtr content);
    ContentPtr content() const { return m_content; }

    bool isMovie() const { return m_contentType == ContentsType::movie; }
    QString title() const { return m_content ? m_content->title : QString(); }
    QString poster() const { return m_content ? QString::fromUtf8(m_content->icon) : QString(); }
    QString addedDate() const;
    double rating() const;
    QString ratingText() const { return QString::number(rating(), 'f', 1); }
    QVariantList stars() const;
    bool isLoading() const { return m_isLoading; }
    QString youtubeTrailer() const { return m_youtubeTrailer; }
    QString cover() const { return m_cover; }
    QString releaseDate() const { return m_releaseDate; }
    QString genre() const { return m_genre; }
    QString description() const { return m_description; }
    bool liked() const { return m_liked; }
    bool canNavigate() const { return m_canNavigate; }

    // Out of 5 from a record's rating out of 10; empty or not a number gives 0.
    static double ratingOf(const QString &rating);
    // The five stars of a rating out of 5, halves included.
    static QList<Star> starsOf(double rating);
    // The local date of a record's "added" seconds; not a number counts as 0, empty gives
    // an empty text.
    static QString addedDateOf(const QString &added);

    // The watch page of trailer `id` under `base`, the id carried as the value of "v". Empty
    // unless the result is an https address: an id comes from the provider and must not
    // take the launcher anywhere else.
    static QUrl trailerUrl(const QString &base, const QString &id);
    // The build's video site.
    static QString trailerBase();
    // What opens an address in the system's browser; QDesktopServices unless a test
    // replaces it.
    void setLauncher(std::function<bool(const QUrl &)> launcher);

    // Fetches the details (Xtream) or hands an M3U series to the series state. Run once,
    // when the page opens.
    Q_INVOKABLE void load();
    // Enter and the main button: asks for the player or the seasons page, once until
    // navigationClosed().
    Q_INVOKABLE void goToNext();
    // The page opened by goToNext() has closed.
    Q_INVOKABLE void navigationClosed();
    // Escape and the back button: a series empties the series state first; the page closes
    // (closeRequested()) unless a page opened from here is showing.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void onLike();
    // Whether the browser could be opened; failures are silent.
    Q_INVOKABLE bool openYoutubeTrailer();

Q_SIGNALS:
    void contentChanged();
    void detailsChanged();
    void likedChanged();
    void canNavigateChanged();
    void openPlayer(const QVariant &content);
    void openSeasons(const QVariant &content);
    void closeRequested();

private:
    QCoro::Task<> loadDetails();
    // Reads the details object into the page; an error when it is malformed.
    VoidResult readDetails(const JsonMap &details);

    ContentBloc &m_contentBloc;
    EpisodsBloc &m_episods;
    ContentRepository &m_contents;
    UtilRepository &m_util;
    std::function<bool(const QUrl &)> m_launcher;
    ContentsType m_contentType = ContentsType::movie;
    ContentPtr m_content;
    QString m_youtubeTrailer;
    QString m_cover;
    QString m_releaseDate;
    QString m_genre;
    QString m_description;
    bool m_isLoading = false;
    bool m_liked = false;
    bool m_canNavigate = true;
    bool m_loaded = false;
    bool m_closing = false; // back was pressed: late answers are dropped
};
