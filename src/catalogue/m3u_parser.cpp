/*
 * Splits the playlist, after any byte order mark, into shares cut at "#EXTINF" lines, reads each
 * share into its own Share on its own thread (the first on the calling thread), then has the
 * Assembler join them in file order and adds the "#EXTM3U" header's guide addresses and headers.
 */
#include "catalogue/m3u_parser.h"

#include <thread>
#include <vector>

#include "catalogue/m3u/m3u_assembler.h"
#include "catalogue/m3u/m3u_bytes.h"
#include "catalogue/m3u/m3u_share_reader.h"

M3uCatalogue parseM3u(QByteArray text, M3uMarks marks, M3uTexts texts, int shares)
{
    QByteArrayView all(text);
    if (m3u::startsWith(all, "\xEF\xBB\xBF"))
        all = all.sliced(3);

    std::vector<QByteArrayView> views;
    // Runs at least once, so empty text still gives one share. For 1000 bytes and 4 shares the
    // cuts fall at the next "#EXTINF" line after offsets 250, 500 and 750, or after the last cut
    // when that lies further on; fewer shares result once a cut reaches the end.
    for (qsizetype begin = 0, i = 0; begin < all.size() || views.empty(); ++i) {
        const qsizetype end =
            i + 1 >= shares ? all.size()
                            : m3u::nextEntryStart(all, qMax(begin, all.size() * (i + 1) / shares));
        views.push_back(all.sliced(begin, end - begin));
        begin = end;
    }

    m3u::PlaylistHeader header = m3u::readPlaylistHeader(all);
    StreamExtrasPtr defaults;
    if (!header.headers.isEmpty() || header.catchUp.type != CatchUpType::None) {
        auto extras = std::make_shared<StreamExtras>();
        extras->headers = header.headers;
        extras->catchUp = header.catchUp;
        defaults = std::move(extras);
    }

    std::vector<m3u::Share> read(views.size());
    const auto readShare = [&](size_t i) {
        // The reader is a temporary, so its members' destructors settle its blocks' counts before
        // the thread ends; each thread writes only its own read[i], which is sized before any
        // thread starts.
        m3u::ShareReader(marks, read[i], text, defaults).read(views[i]);
    };
    {
        std::vector<std::thread> threads;
        for (size_t i = 1; i < views.size(); ++i)
            threads.emplace_back(readShare, i);
        readShare(0);
        for (std::thread &thread : threads)
            thread.join();
    }
    M3uCatalogue catalogue = m3u::Assembler(read, marks).finish(texts);
    catalogue.guideUrls = std::move(header.guideUrls);
    // header.headers is moved only after the readers, whose defaults hold a copy of it, have
    // finished.
    catalogue.headers = std::move(header.headers);
    return catalogue;
}
