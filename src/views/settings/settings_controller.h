#pragma once

// Contract: the rules behind the settings list of the home screen's settings panel: the
// thirteen rows and their titles in the current language, what activating a row asks the
// page to open, and the choices the dialogs store (stream format, subtitle size, theme,
// language, the three clearings). Every choice is stored at once. The state holders, the
// view context and the services outlive the controller. UI thread only.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "shared/utils/enums.h"

class ContentBloc;
class LocalizationBloc;
class StorageRepository;
class ThemeBloc;
class UtilRepository;
class ViewContext;

class SettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList titles READ titles NOTIFY titlesChanged)
    Q_PROPERTY(QString streamFormat READ streamFormat NOTIFY streamFormatChanged)
    Q_PROPERTY(double subtitleSize READ subtitleSize NOTIFY subtitleSizeChanged)
    Q_PROPERTY(QString subtitleLabel READ subtitleLabel NOTIFY subtitleSizeChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY titlesChanged)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(QString deviceKey READ deviceKey CONSTANT)

public:
    enum Row {
        ChangePlaylist,
        ParentControl,
        HideLiveCategories,
        HideVodCategories,
        HideSeriesCategories,
        UserAccount,
        Theme,
        ChangeLanguage,
        StreamFormat,
        ClearCache,
        ClearMovieWatchList,
        ClearSeriesWatchList,
        SubtitleSettings,
        RowCount
    };
    Q_ENUM(Row)

    static constexpr double kMinSubtitleSize = 10;
    static constexpr double kMaxSubtitleSize = 60;
    static constexpr double kDefaultSubtitleSize = 20;

    explicit SettingsController(QObject *parent = nullptr); // services from the root view
    SettingsController(ContentBloc &content, LocalizationBloc &localization, ThemeBloc &theme,
                       ViewContext &context, StorageRepository &storage, UtilRepository &util,
                       QObject *parent = nullptr);

    // The row titles, in row order, in the language installed now.
    QStringList titles() const;

    // A row was activated: asks for the playlist page, a dialog, or (the language row with
    // no stored languages) shows the toast instead.
    Q_INVOKABLE void activate(int row);
    // The title of the dialog a row opens.
    Q_INVOKABLE static QString dialogTitle(int row);

    // Stream format: "0", "1" or "2", empty while nothing is stored.
    QString streamFormat() const;
    Q_INVOKABLE static QStringList streamFormats();
    Q_INVOKABLE void selectStreamFormat(int position);

    double subtitleSize() const { return m_subtitleSize; }
    QString subtitleLabel() const;
    // "+" (1) or "-" (-1): the size moves within its bounds and is stored as a real number.
    Q_INVOKABLE void changeSubtitleSize(int delta);
    static QString subtitleText(double size);

    // Theme: {file, label} maps in offering order; the current file from the theme state.
    Q_INVOKABLE static QVariantList themes();
    Q_INVOKABLE QString currentTheme() const;
    Q_INVOKABLE void selectTheme(const QString &file);

    // The stored languages as {code, name} maps, in stored order.
    Q_INVOKABLE QVariantList languages() const;
    QString languageCode() const;
    Q_INVOKABLE void selectLanguage(const QString &code);

    // A confirmed clearing of rows 9 to 11.
    Q_INVOKABLE void clear(int row);
    static ContentsType clearKind(int row);

    static QString macAddress();
    static QString deviceKey();

Q_SIGNALS:
    void titlesChanged();
    void streamFormatChanged();
    void subtitleSizeChanged();
    void playlistsRequested();
    void dialogRequested(int row);

private:
    QPointer<ContentBloc> m_content;
    QPointer<ThemeBloc> m_theme;
    LocalizationBloc &m_localization;
    ViewContext &m_context;
    StorageRepository &m_storage;
    double m_subtitleSize = 20;
};
