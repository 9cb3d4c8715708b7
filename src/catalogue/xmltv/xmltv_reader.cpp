#include "catalogue/xmltv/xmltv_reader.h"

#include <zlib.h>

#include <QByteArray>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// Inflated bytes handed to the XML reader at a time: large enough that zlib and the reader
// run in long stretches, small enough that the document never piles up.
constexpr qsizetype kInflateBytes = 256 * 1024;
// The XML reader gets the document in blocks of this size, cut at the same places however
// the bytes arrive, so that what it reads never depends on the pieces.
constexpr qsizetype kBlockBytes = 64 * 1024;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + qint64(dayOfEra) - 719468;
}

// Reads `count` digits at `pos`; -1 when one of them is not a digit.
int digits(QStringView text, qsizetype pos, int count)
{
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::optional<qint64> parseXmltvTime(QStringView text)
{
    text = text.trimmed();
    const int year = digits(text, 0, 4);
    const int month = digits(text, 4, 2);
    const int day = digits(text, 6, 2);
    const int hour = digits(text, 8, 2);
    const int minute = digits(text, 10, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59)
        return std::nullopt;
    qsizetype pos = 12;
    int second = 0;
    if (const int read = digits(text, pos, 2); read >= 0) {
        if (read > 60)
            return std::nullopt;
        second = read;
        pos += 2;
    }
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    qint64 offset = 0;
    if (pos < text.size()) {
        const QChar sign = text[pos];
        if (sign != u'+' && sign != u'-')
            return std::nullopt;
        const int offsetHours = digits(text, pos + 1, 2);
        qsizetype minutesAt = pos + 3;
        if (minutesAt < text.size() && text[minutesAt] == u':')
            ++minutesAt;
        const int offsetMinutes = digits(text, minutesAt, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59 ||
            minutesAt + 2 != text.size())
            return std::nullopt;
        offset = (offsetHours * 60 + offsetMinutes) * 60 * (sign == u'-' ? -1 : 1);
    }
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

struct XmltvReader::Private
{
    enum class Mode {
        Unknown,
        Plain,
        Gzip
    };
    enum class Item {
        None,
        Channel,
        Programme
    };

    explicit Private(XmltvSink &target)
        : sink(target)
    {}
    ~Private()
    {
        if (zlibReady)
            inflateEnd(&zlib);
    }

    bool start(QByteArrayView bytes);
    bool inflateInto(QByteArrayView bytes);
    bool read(QByteArrayView xmlBytes);
    bool flush();
    bool parse(const QByteArray &block);
    void startElement();
    void endElement();
    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        done = true;
        return false;
    }

    XmltvSink &sink;
    QXmlStreamReader xml;
    Mode mode = Mode::Unknown;
    QByteArray head; // a first byte that came alone
    z_stream zlib{};
    bool zlibReady = false;
    bool memberEnded = false;
    bool trailing = false; // what follows the last member is not the document's
    QByteArray out;
    QByteArray pending; // the XML bytes of the block being filled
    bool done = false;
    bool documentEnded = false;
    bool rootClosed = false;
    QString error;
    qint64 skipped = 0;
    qint64 inflated = 0;

    Item item = Item::None;
    int depth = 0;
    QString *collecting = nullptr; // the text being read, within an item
    int collectDepth = 0;
    bool collectingName = false;
    QString name;
    bool hasTitle = false;
    bool hasDesc = false;
    bool programmeReads = false;
    XmltvChannel channel;
    XmltvProgramme programme;
};

bool XmltvReader::Private::start(QByteArrayView bytes)
{
    head.append(bytes.data(), bytes.size());
    if (head.size() < 2)
        return true;
    if (uchar(head[0]) == 0x1f && uchar(head[1]) == 0x8b) {
        mode = Mode::Gzip;
        out.resize(kInflateBytes);
        // 16 + MAX_WBITS: gzip framing only, with its CRC checked by zlib.
        if (inflateInit2(&zlib, 16 + MAX_WBITS) != Z_OK)
            return fail(u"zlib could not start"_s);
        zlibReady = true;
    } else {
        mode = Mode::Plain;
    }
    const QByteArray first = std::exchange(head, QByteArray());
    return mode == Mode::Gzip ? inflateInto(first) : read(first);
}

bool XmltvReader::Private::inflateInto(QByteArrayView bytes)
{
    if (trailing)
        return true;
    zlib.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    zlib.avail_in = uInt(bytes.size());
    for (;;) {
        if (memberEnded) {
            // A gzip file may hold several members one after another; anything else after a
            // member (padding, junk) ends the document's bytes, in this piece and all later
            // ones (a later piece of the junk may well start with a member's first byte).
            if (zlib.avail_in == 0)
                return true;
            if (*zlib.next_in != 0x1f) {
                trailing = true;
                return true;
            }
            inflateReset(&zlib);
            memberEnded = false;
        }
        zlib.next_out = reinterpret_cast<Bytef *>(out.data());
        zlib.avail_out = uInt(out.size());
        const int status = inflate(&zlib, Z_NO_FLUSH);
        const qsizetype produced = out.size() - qsizetype(zlib.avail_out);
        if (produced > 0 && !read(QByteArrayView(out.constData(), produced)))
            return false;
        if (status == Z_STREAM_END) {
            memberEnded = true;
            continue;
        }
        if (status == Z_BUF_ERROR || (status == Z_OK && zlib.avail_out != 0))
            return true; // all input taken
        if (status != Z_OK)
            return fail(u"gzip data is damaged (%1)"_s.arg(
                QString::fromLatin1(zlib.msg ? zlib.msg : "unknown")));
    }
}

bool XmltvReader::Private::read(QByteArrayView xmlBytes)
{
    inflated += xmlBytes.size();
    while (!xmlBytes.isEmpty()) {
        if (pending.isEmpty())
            pending.reserve(kBlockBytes);
        const qsizetype taken = std::min(kBlockBytes - pending.size(), xmlBytes.size());
        pending.append(xmlBytes.data(), taken);
        xmlBytes = xmlBytes.sliced(taken);
        if (pending.size() == kBlockBytes && !parse(std::exchange(pending, QByteArray())))
            return false;
    }
    return true;
}

bool XmltvReader::Private::flush()
{
    return pending.isEmpty() || parse(std::exchange(pending, QByteArray()));
}

bool XmltvReader::Private::parse(const QByteArray &block)
{
    xml.addData(block);
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // An error page of a proxy is well-formed XML too, but no guide.
            if (depth == 0 && xml.name() != "tv"_L1)
                return fail(u"not an XMLTV document: its root is <%1>"_s.arg(xml.name()));
            startElement();
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            if (collecting)
                collecting->append(xml.text());
            break;
        case QXmlStreamReader::EndDocument:
            documentEnded = true;
            done = true;
            return false;
        case QXmlStreamReader::Invalid:
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return true; // waits for more bytes
            // Once the root element has closed, what follows is not the guide's: whether the
            // reader complains of it depends on the pieces it came in, so it never counts.
            if (depth == 0 && rootClosed) {
                documentEnded = true;
                done = true;
                return false;
            }
            return fail(u"XML error at line %1: %2"_s.arg(xml.lineNumber()).arg(xml.errorString()));
        default:
            break;
        }
    }
}

void XmltvReader::Private::startElement()
{
    ++depth;
    const QStringView element = xml.name();
    if (item == Item::None && depth == 2) {
        const QXmlStreamAttributes attributes = xml.attributes();
        if (element == "channel"_L1) {
            item = Item::Channel;
            channel = XmltvChannel{attributes.value("id"_L1).toString(), {}};
        } else if (element == "programme"_L1) {
            item = Item::Programme;
            hasTitle = hasDesc = false;
            programme = XmltvProgramme();
            programme.channel = attributes.value("channel"_L1).toString();
            const auto start = parseXmltvTime(attributes.value("start"_L1));
            const auto stop = parseXmltvTime(attributes.value("stop"_L1));
            programmeReads = start && stop && !programme.channel.isEmpty();
            programme.start = start.value_or(0);
            programme.stop = stop.value_or(0);
        }
        return;
    }
    if (depth != 3 || collecting)
        return;
    if (item == Item::Channel && element == "display-name"_L1) {
        name.clear();
        collecting = &name;
        collectingName = true;
    } else if (item == Item::Programme && element == "title"_L1 && !hasTitle) {
        hasTitle = true;
        collecting = &programme.title;
    } else if (item == Item::Programme && element == "desc"_L1 && !hasDesc) {
        hasDesc = true;
        collecting = &programme.desc;
    }
    if (collecting)
        collectDepth = depth;
}

void XmltvReader::Private::endElement()
{
    if (collecting && depth == collectDepth) {
        *collecting = collecting->trimmed();
        if (collectingName && !name.isEmpty())
            channel.displayNames.append(name);
        collecting = nullptr;
        collectingName = false;
    }
    if (depth == 2 && item == Item::Channel) {
        if (!channel.id.isEmpty())
            sink.channel(channel);
        item = Item::None;
    } else if (depth == 2 && item == Item::Programme) {
        if (programmeReads)
            sink.programme(programme);
        else
            ++skipped;
        item = Item::None;
    }
    if (--depth == 0)
        rootClosed = true;
}

XmltvReader::XmltvReader(XmltvSink &sink)
    : d(std::make_unique<Private>(sink))
{}

XmltvReader::~XmltvReader() = default;

bool XmltvReader::feed(QByteArrayView bytes)
{
    if (d->done || bytes.isEmpty())
        return !d->done;
    switch (d->mode) {
    case Private::Mode::Unknown:
        return d->start(bytes);
    case Private::Mode::Gzip:
        return d->inflateInto(bytes);
    case Private::Mode::Plain:
        return d->read(bytes);
    }
    return false;
}

bool XmltvReader::finish()
{
    if (!d->done && d->mode == Private::Mode::Unknown && !d->head.isEmpty())
        d->read(std::exchange(d->head, QByteArray()));
    if (!d->done)
        d->flush();
    // A document that has ended is whole, whatever followed it in the gzip stream.
    if (d->mode == Private::Mode::Gzip && !d->memberEnded && !d->documentEnded &&
        d->error.isEmpty())
        d->fail(u"gzip data ends early"_s);
    if (!d->documentEnded && d->error.isEmpty())
        d->fail(d->inflated == 0 ? u"no guide data"_s : u"the guide ends early"_s);
    d->done = true;
    return d->error.isEmpty();
}

bool XmltvReader::isGzip() const
{
    return d->mode == Private::Mode::Gzip;
}

QString XmltvReader::error() const
{
    return d->error;
}

qint64 XmltvReader::skippedProgrammes() const
{
    return d->skipped;
}

qint64 XmltvReader::inflatedBytes() const
{
    return d->inflated;
}
