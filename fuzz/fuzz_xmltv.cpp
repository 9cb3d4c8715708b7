// Feeds arbitrary bytes to the XMLTV reader and the guide builder, as plain bytes and as the
// pieces a download would bring. Besides not crashing or hanging: the pieces must not change
// what is read, not even in a damaged document, every kept programme belongs to a known channel and
// stops no earlier than it starts, and what is kept comes sorted by channel and start. The same
// bytes are also checked as a stored guide file, whose checks must stay within the bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QStringList>

#include "catalogue/xmltv/guide_builder.h"
#include "catalogue/xmltv/guide_file.h"
#include "catalogue/xmltv/xmltv_reader.h"

namespace {

// Real guides run to hundreds of MB, but the reader is one pass: small inputs find the same
// faults.
constexpr size_t kMaxInput = 256 * 1024;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

struct Lines : XmltvSink
{
    QStringList lines;
    void channel(const XmltvChannel &channel) override
    {
        lines << channel.id + u'|' + channel.displayNames.join(u'|');
    }
    void programme(const XmltvProgramme &programme) override
    {
        lines << programme.channel + u'|' + QString::number(programme.start) + u'|' +
                     QString::number(programme.stop) + u'|' + programme.title + u'|' +
                     programme.desc;
    }
};

QStringList readInPieces(QByteArrayView bytes, qsizetype piece, bool *whole)
{
    Lines sink;
    XmltvReader reader(sink);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!reader.feed(bytes.sliced(at, std::min(piece, bytes.size() - at))))
            break;
    }
    *whole = reader.finish();
    return sink.lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput || size == 0)
        return 0;
    // The first byte picks the size of the pieces; the rest is the document.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    bool wholeAtOnce = false;
    bool wholeInPieces = false;
    const QStringList atOnce = readInPieces(bytes, bytes.size() + 1, &wholeAtOnce);
    const QStringList inPieces = readInPieces(bytes, piece, &wholeInPieces);
    check(atOnce == inPieces, "pieces changed what was read");
    check(wholeAtOnce == wholeInPieces, "pieces changed whether the document is whole");

    const QList<GuideTarget> targets = {
        {QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("Alpha"), 0},
        {QStringLiteral("B"), QString(), QStringLiteral("b"), 3600},
        {QStringLiteral("C"), QStringLiteral("c"), QString(), -5400},
    };
    GuideBuilder builder(targets, 0);
    builder.readDocument(bytes);
    const BuiltGuide built = builder.take();
    check(built.ids.size() == targets.size(), "ids of the targets");
    const KeptProgramme *previous = nullptr;
    qsizetype channels = 0;
    for (const KeptProgramme &kept : built.programmes) {
        check(kept.target < quint32(targets.size()), "programme of an unknown channel");
        check(kept.start + qint64(kept.duration) >= kept.start, "stop before start");
        check(quint64(kept.text) + kept.titleBytes + kept.descBytes <= built.textBytes,
              "text outside the pool");
        if (!previous || previous->target != kept.target) {
            ++channels;
            check(!previous || built.ids.at(previous->target) < built.ids.at(kept.target),
                  "channels out of order");
        } else {
            check(previous->start <= kept.start, "programmes out of order");
        }
        previous = &kept;
    }
    check(channels == built.channels, "channel count");

    // The checks of a stored file read every field of it: under the sanitizers, never past
    // the bytes, whatever they claim.
    GuideFile::verify(bytes);
    return 0;
}
