// vantri-boxtool: inspect and edit box files from scripts (usage in README.md).
//
// dump and verify only read: they take no lock and repair nothing, and walk the bytes with
// the same reader that opening uses. get, put and del go through BoxStore, so they open,
// lock, repair and compact exactly as the player does.
//
// Exit codes: 0 done; 1 verify found a damaged tail, or get found no such key;
// 2 usage error or a box that cannot be opened.

#include <cstdio>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "box_store/box.h"
#include "box_store/box_contents.h"
#include "box_store/frame_codec.h"
#include "shared/config/build_settings.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kUsageError = 2;

const char kUsage[] = "usage: vantri-boxtool dump FILE | verify FILE | get FILE KEY | put FILE KEY "
                      "VALUE | del FILE KEY | --help | --version";

const char kHelp[] =
    "  dump FILE           one JSON object per live key, in log order\n"
    "  verify FILE         one JSON object with frame counts and damage\n"
    "  get FILE KEY        print the value of KEY\n"
    "  put FILE KEY VALUE  store VALUE under KEY\n"
    "  del FILE KEY        remove KEY\n"
    "dump and verify only read and take no lock; get, put and del lock the box.\n"
    "Exit status: 0 done; 1 damage found or no such key; 2 usage error or unreadable box.\n";

int failWith(const QString &message)
{
    std::fprintf(stderr, "vantri-boxtool: %s\n", qPrintable(message));
    return kUsageError;
}

void print(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
}

QByteArray jsonString(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (uchar(c) < 0x20)
                out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

struct Walked
{
    QByteArray bytes;
    BoxContents contents;
    boxformat::WalkResult walk;
};

// Reads FILE and walks it in memory the way opening does, without changing anything.
std::optional<int> walkFile(const QString &path, Walked &walked)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(u"cannot read %1: %2"_s.arg(path, file.errorString()));
    walked.bytes = file.readAll();
    walked.walk = boxformat::walkFrames(walked.bytes, [&](const boxformat::Frame &frame) {
        walked.contents.apply(frame, walked.bytes);
    });
    if (walked.walk.error)
        return failWith(u"%1: %2"_s.arg(path, walked.walk.error->message));
    return std::nullopt;
}

int dump(const QString &path)
{
    Walked walked;
    if (auto failed = walkFile(path, walked))
        return *failed;
    for (const BoxContents::Live &live : walked.contents.liveInOrder()) {
        const BoxContents::Entry &entry = *live.entry;
        const QByteArray key =
            live.isNumber ? QByteArray::number(live.number) : jsonString(live.key.toUtf8());
        const QByteArray value =
            entry.isNull
                ? QByteArray("null")
                : jsonString(QByteArrayView(entry.source).sliced(entry.rawPos, entry.rawSize));
        print("{\"key\": " + key + ", \"value\": " + value + "}\n");
    }
    return 0;
}

int verify(const QString &path)
{
    Walked walked;
    if (auto failed = walkFile(path, walked))
        return *failed;
    const auto &walk = walked.walk;
    print(u"{\"frames\": %1, \"live\": %2, \"obsolete\": %3, \"good_length\": %4, \"file_length\": "
          u"%5, "
          "\"damaged\": %6}\n"_s.arg(walk.frames)
              .arg(walked.contents.live())
              .arg(walked.contents.obsolete())
              .arg(walk.goodLength)
              .arg(walked.bytes.size())
              .arg(walk.damaged ? u"true"_s : u"false"_s)
              .toUtf8());
    return walk.damaged ? 1 : 0;
}

// The box name whose file stem is `stem`, if the store would name a box's file so.
std::optional<QString> nameOfStem(const QString &stem)
{
    QByteArray utf8;
    for (qsizetype i = 0; i < stem.size(); ++i) {
        if (stem.at(i) == u'%' && i + 2 < stem.size()) {
            bool ok = false;
            utf8 += char(stem.mid(i + 1, 2).toUInt(&ok, 16));
            if (!ok)
                return std::nullopt;
            i += 2;
        } else {
            utf8 += stem.at(i).toLatin1();
        }
    }
    if (!QByteArrayView(utf8).isValidUtf8())
        return std::nullopt;
    const QString name = boxformat::decodeText(utf8);
    if (name.isEmpty() || BoxStore::fileStem(name) != stem)
        return std::nullopt;
    return name;
}

int edit(const QStringList &args)
{
    const QString &command = args[0];
    const QFileInfo file(args[1]);
    const QString fileName = file.fileName();
    const QString stem = fileName.chopped(qMin<qsizetype>(fileName.size(), 4));
    const auto name = fileName.endsWith(u".box"_s) ? nameOfStem(stem) : std::nullopt;
    if (!name)
        return failWith(
            u"%1 is not the file of a box (expected NAME.box as the store names it)"_s.arg(
                args[1]));
    BoxStore store(file.absolutePath());
    auto box = store.open(*name);
    if (!box)
        return failWith(box.error().message);
    if (command == u"get"_s) {
        if (!(*box)->contains(args[2]))
            return 1;
        print((*box)->get(args[2]).toUtf8() + '\n');
        return 0;
    }
    const auto done = command == u"put"_s ? (*box)->put(args[2], args[3]) : (*box)->remove(args[2]);
    // A compaction that the write started would be given up when the box closes.
    (*box)->waitForCompaction();
    return done ? 0 : failWith(done.error().message);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const QString command = args.value(0);
    if (args.size() == 1 && (command == u"--help"_s || command == u"-h"_s)) {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }
    if (args.size() == 1 && (command == u"--version"_s || command == u"-v"_s)) {
        std::printf("vantri-boxtool %s\n", BuildSettings::kProjectVersion);
        return 0;
    }
    const qsizetype expected = command == u"dump"_s || command == u"verify"_s ? 2
                               : command == u"get"_s || command == u"del"_s   ? 3
                               : command == u"put"_s                          ? 4
                                                                              : -1;
    if (args.size() != expected) {
        std::fprintf(stderr, "%s\n", kUsage);
        return kUsageError;
    }
    if (command == u"dump"_s)
        return dump(args[1]);
    if (command == u"verify"_s)
        return verify(args[1]);
    return edit(args);
}
