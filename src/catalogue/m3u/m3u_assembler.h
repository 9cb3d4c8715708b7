#pragma once

// Assembling the shares of an M3U playlist, read on their own threads, into one catalogue:
// what depends on the entries before, in file order. Repeated addresses get their "_2",
// "_3", ... (and the marks of the new id), categories come in order of first appearance
// behind the pseudo-categories, and runs of episodes become series with their seasons, also
// where a run crosses the cut between two shares. The result does not depend on the number
// of shares.

#include <vector>

#include <QList>
#include <QString>

#include "catalogue/m3u/m3u_share_reader.h"
#include "catalogue/m3u_parser.h"

namespace m3u {

class Assembler
{
public:
    // `shares` in file order; finish() takes their records.
    Assembler(std::vector<Share> &shares, const M3uMarks &marks);

    M3uCatalogue finish(const M3uTexts &texts);

private:
    static CategoryPtr pseudo(QString id, QString title);
    void numberRepeats();
    void renumber(const IdNote &note, quint64 hash, quint32 occurrence);
    template<typename T>
    void joinLists(QList<T> Share::*member, QList<T> &into);
    void buildSeries();
    QList<CategoryPtr> categories(Kind kind);

    std::vector<Share> &m_shares;
    const M3uMarks &m_marks;
    M3uCatalogue m_result;
};

} // namespace m3u
