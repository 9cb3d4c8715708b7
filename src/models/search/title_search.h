#pragma once

// Contract: TitleSearch answers "which items' titles contain this text, letter case
// ignored" over one loaded list, in a few milliseconds for 150,000 items. An item matches
// when its title lower-cased with QString::toLower() contains the search text lower-cased
// the same way: a plain substring (no trimming, no word rules). The empty text matches every
// item. Results are item indices in ascending order (the list's own order).
//
// Built once per list: every title is lower-cased into one UTF-8 buffer that each query
// scans sixteen bytes a step, so a query costs no allocation per item. Immutable once
// built; may be built on a worker thread and then used from any one thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

class TitleSearch
{
public:
    explicit TitleSearch(const QList<QString> &titles = {});

    qsizetype size() const { return m_ends.size(); }

    // The indices of the items whose title contains `text`, letter case ignored.
    QList<qsizetype> find(QStringView text) const;
    // The same, looking only at the items `among` (ascending, in range): a text that grows
    // keeps to the hits of the shorter one. Costs in proportion to those items' titles.
    QList<qsizetype> find(QStringView text, const QList<qsizetype> &among) const;

    // Whether the title of item `index` contains `loweredText`, which the caller has already
    // lower-cased (with QString::toLower()). False for an index out of range.
    bool matches(qsizetype index, QStringView loweredText) const;

private:
    QByteArrayView titleAt(qsizetype index) const;
    bool matchesUtf8(qsizetype index, QByteArrayView needle) const;

    // The lower-cased titles as UTF-8, one after the other, each followed by a zero byte.
    QByteArray m_text;
    QList<qsizetype> m_ends; // where each title ends in m_text (at its zero byte)
    // Titles that are not valid UTF-16 (lone surrogates): their UTF-8 form is lossy, so a
    // hit on one of them is checked against its exact lower-cased text.
    QList<qsizetype> m_irregular; // ascending
    QList<QString> m_irregularTitles;
};
