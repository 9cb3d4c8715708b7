/*
 * Backs the settings list. Row and dialog titles come from key-and-fallback pairs that are looked
 * up on each call. activate() turns a row into a signal for the page, except the language row,
 * which toasts instead when no languages are stored. Each dialog choice is written at once: the
 * stream format as its position and the subtitle size clamped and saved as a real number. Theme
 * and language go to their state holders, and the clearings go to the content holder.
 * titlesChanged follows every language installation, so the view re-reads titles and languageCode
 * then.
 */
#include "views/settings/settings_controller.h"

#include <algorithm>
#include <array>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "blocs/content/content_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "repositories/view_context.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

namespace {
// A translation key and the English text used with it.
struct Text
{
    QString key;
    QString fallback;
};

// Indexed by Row, so the entry order must match the enum. Sizing by RowCount makes extra entries
// fail to compile, while missing ones would leave empty texts at the end.
const std::array<Text, SettingsController::RowCount> &rowTexts()
{
    static const std::array<Text, SettingsController::RowCount> texts{{
        {u"change_playlist"_s, u"Change Playlist"_s},
        {u"parent_control"_s, u"Parent control"_s},
        {u"hide_live_categories"_s, u"Hide Live Categories"_s},
        {u"hide_vod_categories"_s, u"Hide Vod Categories"_s},
        {u"hide_series_categories"_s, u"Hide Series Categories"_s},
        {u"user_account"_s, u"User Account"_s},
        {u"theme"_s, u"Theme"_s},
        {u"change_language"_s, u"Change Language"_s},
        {u"stream_format"_s, u"Stream Format"_s},
        {u"clear_cache"_s, u"Clear Cache"_s},
        {u"clear_movie_watch_list"_s, u"Clear Movie Watch List"_s},
        {u"clear_series_watch_list"_s, u"Clear Series Watch List"_s},
        {u"subtitle_settings"_s, u"Subtitle Settings"_s},
    }};
    return texts;
}

// The dialog titles that differ from the row's own title.
Text dialogText(int row)
{
    switch (row) {
    case SettingsController::HideLiveCategories:
        return {u"select_lock_channel_category"_s, u"Selct TV Categories you want to hide"_s};
    case SettingsController::HideVodCategories:
        return {u"select_lock_movie_category"_s, u"Selct Movie Categories you want to hide"_s};
    case SettingsController::HideSeriesCategories:
        return {u"select_lock_series_category"_s, u"Selct Series Categories you want to hide"_s};
    case SettingsController::Theme:
        return {u"change_theme"_s, u"Change Theme"_s};
    case SettingsController::ClearMovieWatchList:
    case SettingsController::ClearSeriesWatchList:
        return {u"clear_watch_lists"_s, u"Clear Watch Lists"_s};
    case SettingsController::SubtitleSettings:
        return {u"subtitle_setting"_s, u"Subtile Setting"_s};
    default:
        // Rows with no dialog title of their own reuse the row title. std::array::at throws on an
        // out-of-range row, which dialogTitle rules out first.
        return rowTexts().at(std::size_t(row));
    }
}
} // namespace

SettingsController::SettingsController(QObject *parent)
    : SettingsController(*MyApp::instance()->content(), *MyApp::instance()->localization(),
                         *MyApp::instance()->theme(), *MyApp::instance(),
                         service<StorageRepository>(), service<UtilRepository>(), parent)
{}

SettingsController::SettingsController(ContentBloc &content, LocalizationBloc &localization,
                                       ThemeBloc &theme, ViewContext &context,
                                       StorageRepository &storage, UtilRepository &util,
                                       QObject *parent)
    : QObject(parent)
    , m_content(&content)
    , m_theme(&theme)
    , m_localization(localization)
    , m_context(context)
    , m_storage(storage)
{
    // A stored size that is not a number starts from the default as if none were stored.
    const auto size = util.getSubtitleSize();
    m_subtitleSize = size ? *size : kDefaultSubtitleSize;
    // titles and languageCode share titlesChanged, so each installed language makes the view
    // re-read both.
    connect(&localization, &LocalizationBloc::languageInstalled, this,
            &SettingsController::titlesChanged);
}

QStringList SettingsController::titles() const
{
    QStringList out;
    for (const Text &text : rowTexts())
        out.append(UtilRepository::getText(text.key, text.fallback));
    return out;
}

void SettingsController::activate(int row)
{
    if (row < 0 || row >= RowCount)
        return;
    // The playlist row opens a page rather than a dialog, hence its own signal.
    if (row == ChangePlaylist) {
        Q_EMIT playlistsRequested();
        return;
    }
    // languages() parses storage on every call, so a missing or unparsable list also counts as
    // empty and opens nothing.
    if (row == ChangeLanguage && languages().isEmpty()) {
        m_context.showToast(u"No exist languages"_s);
        return;
    }
    Q_EMIT dialogRequested(row);
}

QString SettingsController::dialogTitle(int row)
{
    if (row < 0 || row >= RowCount)
        return {};
    const Text text = dialogText(row);
    return UtilRepository::getText(text.key, text.fallback);
}

QString SettingsController::streamFormat() const
{
    return m_storage.getCoreData(StoreKeys::kStreamFormat);
}

QStringList SettingsController::streamFormats()
{
    return {u"Default"_s, u"MPEGTS(.ts)"_s, u"HLS(.m3u8)"_s};
}

void SettingsController::selectStreamFormat(int position)
{
    if (position < 0 || position >= streamFormats().size())
        return;
    // Stored as the position, e.g. choosing "HLS(.m3u8)" stores "2"; positions out of range store
    // nothing.
    m_storage.saveCoreData(StoreKeys::kStreamFormat, QString::number(position));
    Q_EMIT streamFormatChanged();
}

QString SettingsController::subtitleLabel() const
{
    return QString::number(qint64(m_subtitleSize)) + u"px"_s;
}

void SettingsController::changeSubtitleSize(int delta)
{
    // The clamp keeps the size within 10 to 60. At 60, +1 stays 60, yet the value is still stored
    // and signalled.
    m_subtitleSize = std::clamp(m_subtitleSize + delta, kMinSubtitleSize, kMaxSubtitleSize);
    m_storage.saveCoreData(StoreKeys::kSubtitleSize, subtitleText(m_subtitleSize));
    Q_EMIT subtitleSizeChanged();
}

QString SettingsController::subtitleText(double size)
{
    // A real number keeps its point: 22 is written "22.0".
    QString text = QString::number(size, 'g', 15);
    // No suffix when the text already has a point or an exponent, e.g. 22.5 stays "22.5".
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QVariantList SettingsController::themes()
{
    return {
        QVariantMap{{u"file"_s, u"background.jpg"_s}, {u"label"_s, u"Black Screen"_s}},
        QVariantMap{{u"file"_s, u"background1.jpg"_s}, {u"label"_s, u"Honor Wallpaper"_s}},
        QVariantMap{{u"file"_s, u"background2.jpg"_s}, {u"label"_s, u"Background Main"_s}},
    };
}

QString SettingsController::currentTheme() const
{
    // The QPointer guards the theme holder: once it is gone, the current theme is empty and
    // selectTheme does nothing.
    return m_theme ? m_theme->theme() : QString();
}

void SettingsController::selectTheme(const QString &file)
{
    if (m_theme)
        m_theme->selectTheme(file);
}

QVariantList SettingsController::languages() const
{
    // Expects a JSON array of objects. Invalid text or a non-array gives an empty list, and a
    // missing code or name gives an empty string.
    const QJsonArray stored =
        QJsonDocument::fromJson(m_storage.getCoreData(StoreKeys::kLanguages).toUtf8()).array();
    QVariantList out;
    for (const auto &entry : stored) {
        const QJsonObject language = entry.toObject();
        out.append(QVariantMap{{u"code"_s, language.value(u"code").toString()},
                               {u"name"_s, language.value(u"name").toString()}});
    }
    return out;
}

QString SettingsController::languageCode() const
{
    return appGlobals().languageCode;
}

void SettingsController::selectLanguage(const QString &code)
{
    m_localization.selectLanguage(code);
}

ContentsType SettingsController::clearKind(int row)
{
    // ClearCache and every other row give none.
    switch (row) {
    case ClearMovieWatchList:
        return ContentsType::movie;
    case ClearSeriesWatchList:
        return ContentsType::series;
    default:
        return ContentsType::none;
    }
}

void SettingsController::clear(int row)
{
    // Only the three clearing rows act; any other row is ignored.
    if (row != ClearCache && row != ClearMovieWatchList && row != ClearSeriesWatchList)
        return;
    // Nothing is cleared once the content holder is gone.
    if (m_content)
        m_content->clearLocalContent(m_context, clearKind(row));
}

QString SettingsController::macAddress()
{
    return appGlobals().macAddress;
}

QString SettingsController::deviceKey()
{
    return appGlobals().deviceKey;
}
