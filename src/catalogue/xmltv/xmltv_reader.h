#pragma once

// Contract: XmltvReader reads an XMLTV guide as it arrives, piece by piece, and never holds
// the document: real guides are 50-300 MB of XML. The bytes are plain XML or gzip (told by
// their first two bytes, whatever the address says), inflated with zlib as they come and
// read by a QXmlStreamReader that is fed incrementally. Each <channel> and <programme> goes
// to the sink as soon as its element ends.
//
// Only the first <title> and <desc> of a programme are kept, as their text came (entities
// expanded). Nothing outside the bytes given is ever read: QXmlStreamReader fetches no DTD
// and no external entity.
//
// A document whose root is not <tv> is no guide and fails at once. A damaged document (XML
// that does not read, a gzip stream that breaks, a cut end) ends
// the read at the damage: what reached the sink before it stays. The caller decides what
// to make of that; error() tells it. The XML reader is given the document in fixed blocks,
// so the outcome never depends on how the bytes were cut into pieces. (Bytes that do not
// decode in the document's encoding are found when their block is decoded: what precedes
// them within that block is lost with it.)
//
// One thread at a time; the reader belongs to whoever feeds it (usually a worker).

#include <memory>
#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

struct XmltvChannel
{
    QString id;
    QStringList displayNames;
};

struct XmltvProgramme
{
    QString channel;
    qint64 start = 0; // seconds since the epoch
    qint64 stop = 0;
    QString title;
    QString desc;
};

class XmltvSink
{
public:
    virtual ~XmltvSink() = default;
    virtual void channel(const XmltvChannel &channel) = 0;
    virtual void programme(const XmltvProgramme &programme) = 0;
};

// "YYYYMMDDhhmmss +hhmm" as seconds since the epoch. The seconds and the offset may be left
// out (no offset: UTC); the offset may follow without a space. Nothing when it does not
// read as a time.
std::optional<qint64> parseXmltvTime(QStringView text);

class XmltvReader
{
public:
    // The sink must outlive the reader.
    explicit XmltvReader(XmltvSink &sink);
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    // The next bytes of the document. Gives false once the document has ended or is
    // damaged: later bytes are ignored.
    bool feed(QByteArrayView bytes);
    // No more bytes will come. Gives whether the whole document read without damage.
    bool finish();

    bool isGzip() const;
    QString error() const;            // empty while nothing is wrong
    qint64 skippedProgrammes() const; // without a start, stop or channel that reads
    qint64 inflatedBytes() const;     // XML bytes read so far

private:
    struct Private;
    std::unique_ptr<Private> d;
};
