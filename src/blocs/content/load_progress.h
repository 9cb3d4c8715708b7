#pragma once

// Contract: LoadProgress tells the loading views what a catalogue load is at: which list
// comes now ("Movies (4/6)") and how much of it has arrived ("12.4 MB"). A new list, its
// first amount, its whole size and the end show at once; later amounts at most every
// kIntervalMs (a network that delivers every few microseconds must not redraw the page as
// often). Texts are looked up in the installed language when shown. UI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "shared/utils/enums.h"

class LoadProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 100;

    explicit LoadProgress(QObject *parent = nullptr);

    // The list of `kind` (kind m3u: a whole playlist) begins, as step `step` of `steps`.
    void begin(ContentsType kind, bool isCategories, int step, int steps);
    // Bytes of that list so far (`whole`: all of it); other lists' bytes are not this
    // load's and are ignored.
    void advance(ContentsType kind, bool isCategories, qint64 bytes, bool whole = false);
    // The load is over (or overtaken): every text empties.
    void finish();

    bool active() const { return m_active; }
    QString list() const { return m_list; }     // "Movies (4/6)"; empty when idle
    QString amount() const { return m_amount; } // "12.4 MB"; empty until bytes come
    QString text() const;                       // "Loading Movies (4/6)… 12.4 MB"

    static QString listName(ContentsType kind, bool isCategories);
    // "640 KB" below a megabyte, "12.4 MB" from there.
    static QString amountText(qint64 bytes);

Q_SIGNALS:
    void changed();

private:
    void showAmount();

    bool m_active = false;
    ContentsType m_kind = ContentsType::none;
    bool m_isCategories = false;
    qint64 m_pending = -1; // bytes not shown yet
    QTimer m_timer;
    QElapsedTimer m_shown; // since the amount last changed on screen
    QString m_list;
    QString m_amount;
};
