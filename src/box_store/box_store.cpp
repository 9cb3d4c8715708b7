#include <map>

#include <QCryptographicHash>

#include "box_store/box.h"
#include "box_store/box_log.h"
#include "box_store/file_box.h"

using namespace Qt::StringLiterals;

namespace {

// Stems stay well inside the usual 255-byte file name limit, suffixes included.
constexpr qsizetype kMaxStemLength = 200;
constexpr qsizetype kStemHashLength = 32;

bool isPlain(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

Q_LOGGING_CATEGORY(lcBoxStore, "vantri.store")
Q_LOGGING_CATEGORY(lcBoxRecovery, kBoxRecoveryCategory)

struct BoxStore::Private
{
    QString folder;
    std::map<QString, std::unique_ptr<FileBox>> boxes;

    Result<Box *> open(const QString &name, QString *setAside);
};

BoxStore::BoxStore(QString folder)
    : d(std::make_unique<Private>())
{
    d->folder = std::move(folder);
}

BoxStore::~BoxStore() = default;

QString BoxStore::folder() const
{
    return d->folder;
}

Result<Box *> BoxStore::open(const QString &name)
{
    return d->open(name, nullptr);
}

Result<Box *> BoxStore::openSettingAside(const QString &name, QString *setAside)
{
    QString path;
    auto box = d->open(name, &path);
    if (setAside)
        *setAside = path;
    return box;
}

Result<Box *> BoxStore::Private::open(const QString &name, QString *setAside)
{
    const QString lower = name.toLower();
    if (lower.isEmpty() || !lower.isValidUtf16())
        return Error{Error::Kind::InvalidArgument, u"invalid box name \"%1\""_s.arg(name)};
    if (const auto it = boxes.find(lower); it != boxes.end())
        return it->second.get();
    auto opened = FileBox::open(folder, fileStem(lower), lower, setAside);
    if (!opened)
        return opened.error();
    Box *box = opened->get();
    boxes.emplace(lower, std::move(*opened));
    return box;
}

Box *BoxStore::find(const QString &name) const
{
    const auto it = d->boxes.find(name.toLower());
    return it == d->boxes.end() ? nullptr : it->second.get();
}

void BoxStore::close(const QString &name)
{
    d->boxes.erase(name.toLower());
}

// Every byte outside [a-z0-9_-] (so also '%', '.', '/', NUL) becomes "%XX": the mapping is
// one-to-one and no stem can name a path outside the folder. A stem too long for a file
// name is cut and ends in '~' (which plain stems never hold) plus a hash of the whole name.
QString BoxStore::fileStem(const QString &name)
{
    const QByteArray utf8 = name.toLower().toUtf8();
    QString stem;
    stem.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = uchar(c);
        if (isPlain(byte))
            stem.append(QLatin1Char(c));
        else
            stem.append(u"%%1"_s.arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper());
    }
    if (stem.size() <= kMaxStemLength)
        return stem;
    qsizetype cut = kMaxStemLength - 1 - kStemHashLength;
    if (stem.at(cut - 1) == u'%')
        cut -= 1;
    else if (stem.at(cut - 2) == u'%')
        cut -= 2;
    const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
    return stem.left(cut) + u'~' + QString::fromLatin1(hash.left(kStemHashLength));
}
