// The movie list page over a catalogue of 100,000 movies in 50 categories:
//   opening the page: the controller with its models, and the real page in a window up to
//     its first frame (software renderer, offscreen)
//   a key move to another category, one filter keystroke, sort "A - Z" and "Rating" over
//     "ALL": the controller's own work, and that work plus the frame drawn after it
//   resident and heap memory that the open page adds to the loaded catalogue
// next to the aims: a key move and a keystroke within a frame (16 ms), opening and a sort
// within 100 ms, the page under 20 MB.
//
// The catalogue is served by an in-process Xtream server and loaded by ContentBloc, as at
// start. A frame is drawn on demand with grabWindow(), and a frame with nothing changed is
// the reference that the frame figures are given beside.

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <random>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include "bench_util.h"
#include "blocs/content/content_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/register_services.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"
#include "views/content/content_list_controller.h"
#include "views/qml_types.h"

using namespace Qt::StringLiterals;

namespace {

// The category ids 100 to 149 that categoriesJson lists are the same ones moviesJson draws from,
// so every movie lands in a listed category.
constexpr int kMovies = 100000;
constexpr int kCategories = 50;

// Mixed case and accented words, with roughly a third of the words upper-cased in moviesJson, give
// the filter and the A - Z sort titles that differ in case and in non-ASCII letters.
const char *const kWords[] = {"the",   "war",     "star",  "night", "love",   "last",  "city",
                              "dark",  "summer",  "games", "king",  "river",  "ghost", "blue",
                              "house", "road",    "storm", "zero",  "garden", "fire",  "moon",
                              "Été",   "Öffnung", "señor", "long",  "little", "red",   "black"};

// A catalogue shaped like a panel's answers: ratings as texts, some empty or "0.0".
QByteArray categoriesJson()
{
    // Each category has a text id ("100" to "149"), a name "Category i" and parent 0; a comma goes
    // before every entry but the first.
    QByteArray out = "[";
    for (int i = 0; i < kCategories; ++i) {
        if (i)
            out += ',';
        out += "{\"category_id\":\"" + QByteArray::number(100 + i) +
               "\",\"category_name\":\"Category " + QByteArray::number(i) + "\",\"parent_id\":0}";
    }
    return out + ']';
}

// Seeded with 7, so the titles, ratings and categories drawn come out the same on every run.
QByteArray moviesJson()
{
    std::mt19937_64 random(7);
    QByteArray out;
    // About 300 bytes per movie, so the text is reserved once at roughly 30 MB.
    out.reserve(qsizetype(kMovies) * 300);
    out += '[';
    for (int i = 0; i < kMovies; ++i) {
        if (i)
            out += ',';
        QByteArray title;
        // A title is 1 to 4 words followed by a year. The year is 1960 + i % 64, so movie 70 gets
        // 1966.
        const int words = 1 + int(random() % 4);
        for (int w = 0; w < words; ++w) {
            QByteArray word = kWords[random() % std::size(kWords)];
            if (random() % 3 == 0)
                word = word.toUpper();
            title += (w ? " " : "") + word;
        }
        title += " " + QByteArray::number(1960 + i % 64);
        QByteArray rating;
        // One movie in six has an empty rating and another one in six has "0.0", so the Rating
        // sort meets both alongside real values.
        switch (i % 6) {
        case 0:
            rating = "\"\"";
            break;
        case 1:
            rating = "\"0.0\"";
            break;
        default:
            // random() % 100 divided by 10 gives a text from "0.0" to "9.9" with one decimal.
            rating = '"' + QByteArray::number(double(random() % 100) / 10.0, 'f', 1) + '"';
        }
        const QByteArray id = QByteArray::number(20000 + i);
        out += "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":\"" + title +
               "\",\"stream_type\":\"movie\",\"stream_id\":" + id +
               ",\"stream_icon\":\"https:\\/\\/image.example.invalid\\/p\\/" + id +
               ".jpg\",\"rating\":" + rating +
               ",\"rating_5based\":" + QByteArray::number(double(random() % 50) / 10.0, 'f', 1) +
               ",\"added\":\"" + QByteArray::number(1519215426 + qint64(random() % 100000000)) +
               "\",\"category_id\":\"" + QByteArray::number(100 + random() % kCategories) +
               "\",\"container_extension\":\"mkv\",\"custom_sid\":\"\",\"direct_source\":\"\"}";
    }
    return out + ']';
}

// A snapshot of resident size (-1 when /proc cannot be read) and of heap in use. Only differences
// between two snapshots are printed.
struct Memory
{
    qint64 residentKiB = 0;
    qint64 heapKiB = 0;

    // mallinfo2().uordblks is the number of bytes in allocated heap chunks, turned into KiB here.
    static Memory now() { return {::residentKiB(), qint64(mallinfo2().uordblks / 1024)}; }
};

// Collects one time in ms per run. When the list is empty, first(), best() and worst() all give 0.
struct Times
{
    QList<double> ms;
    void add(double value) { ms.append(value); }
    double first() const { return ms.value(0); }
    double best() const { return ms.isEmpty() ? 0 : *std::min_element(ms.cbegin(), ms.cend()); }
    double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
};

// Returns the wall time of one call of work, in ms.
template<typename Work>
double timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return ms(timer.nsecsElapsed());
}

// Lets queued work (deferred deletes, the bloc's short waits) run.
void settle(int milliseconds = 30)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass waits at most 5 ms for events, so the loop ends close to the time asked for.
    // Deferred deletes are then sent explicitly, so objects released with deleteLater are gone
    // before the next figure.
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void line(const char *what, double value, const char *aim)
{
    // The label is padded to 58 columns so the figures line up.
    std::printf("  %-58s %8.2f ms   (aim %s)\n", what, value, aim);
}

// The page in a window, as the application shows it: in a page stack.
struct PageWindow
{
    // Owns the root object made from the QML below; resetting it deletes the whole window.
    std::unique_ptr<QObject> window;
    QQuickWindow *quick = nullptr;
    ContentListController *controller = nullptr;

    // The QML text is compiled on every call. It is a 1280 × 720 window whose StackView starts on
    // a ContentScreen with contentType 0, and it exposes the stack as an alias so that C++ can
    // reach the page.
    void open(QQmlEngine &engine)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Vantri\n"
                          "Window { width: 1280; height: 720; visible: true\n"
                          " property alias stack: stack\n"
                          " StackView { id: stack; anchors.fill: parent\n"
                          "  initialItem: ContentScreen { contentType: 0 } } }",
                          QUrl());
        window.reset(component.create());
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        quick = qobject_cast<QQuickWindow *>(window.get());
        // Drawing one frame here makes the time of open() run up to the first frame.
        quick->grabWindow();
        // The controller is reached through the stack alias, then the current item, then that
        // item's controller property.
        auto *stack = window->property("stack").value<QQuickItem *>();
        auto *page = stack->property("currentItem").value<QQuickItem *>();
        controller = page->property("controller").value<ContentListController *>();
    }
    double frame() const
    {
        // One frame drawn on demand, whether or not anything changed.
        return timed([this] { quick->grabWindow(); });
    }
    void close()
    {
        window.reset();
        quick = nullptr;
        controller = nullptr;
        // Settling after the delete lets deferred deletes run, so the next memory snapshot does
        // not still count the old page.
        settle();
    }
};

} // namespace

int main(int argc, char **argv)
{
    // These defaults apply only when the environment leaves the variables unset, so the run needs
    // no display and draws every frame on the CPU.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    // The locator is emptied before setUpServices() is awaited, so the bench uses only the
    // services registered here.
    ServiceLocator::instance().reset();
    QCoro::waitFor(setUpServices());
    auto &storage = service<StorageRepository>();
    // The box store lives in a temporary directory, so every run starts without a cache on disk.
    storage.initBoxStore(dir.path());
    if (!storage.initCoreStorage() || !storage.initDataStroage(u"bench"_s))
        qFatal("cannot open the boxes");

    // Both answers are generated once before serving, so their generation is not part of the
    // loading time.
    const QByteArray categories = categoriesJson();
    const QByteArray movies = moviesJson();
    QHttpServer server;
    // Answers by the action query item: categories, movie streams, or an empty array for anything
    // else.
    server.route(u"/player_api.php"_s, [&](const QHttpServerRequest &request) {
        const QString action = QUrlQuery(request.url()).queryItemValue(u"action"_s);
        if (action == u"get_vod_categories")
            return QHttpServerResponse("application/json", categories);
        if (action == u"get_vod_streams")
            return QHttpServerResponse("application/json", movies);
        return QHttpServerResponse("application/json", "[]");
    });
    // Port 0 lets the system pick a free port, and the API URL is then pointed at it.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    appGlobals().xtreamApiUrl =
        u"http://127.0.0.1:%1/player_api.php?username=u&password=p"_s.arg(port);

    MyApp root;
    registerQmlTypes();
    ContentBloc &content = *root.content();
    // The load runs through the event loop until the bloc reports LOADED. The bench then waits for
    // the cache write, settles and trims the heap, so the memory figures start from a quiet
    // baseline.
    content.loadContents();
    while (content.state().status != ContentProcessStatus::LOADED)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoro::waitFor(service<ContentRepository>().loader().cacheWritten());
    settle(200);
    malloc_trim(0);
    // Three is subtracted because the state's category list holds three pseudo categories before
    // the real ones.
    std::printf("catalogue: %lld movies in %lld categories (+3 pseudo), JSON %.1f MB\n",
                qlonglong(content.state().movies.size()),
                qlonglong(content.state().movieCategories.size() - 3), double(movies.size()) / 1e6);

    // ---- the controller alone ---------------------------------------------------------------
    std::printf("\nthe controller and its models (no window), five runs\n");
    // The category column's counts, once per list or change of marks.
    const double firstCount =
        timed([&] { content.categoryCount(int(ContentsType::movie), u"all"_s); });
    // The baseline for every memory difference in this section, taken once the catalogue is
    // loaded.
    const Memory before = Memory::now();
    Times open, sortAtOnce, move, firstMove, azSort, ratingSort, keystroke, firstKeystroke, counts;
    std::unique_ptr<ContentListController> controller;
    Memory withController, withCaches;
    // Started by the first listener of a new state; the controller's comes after it.
    QElapsedTimer listeners;
    // Set by the connection made before each keystroke. It holds the time from the first listener
    // of a change to this later listener, which means the work of every listener in between.
    double lastListeners = 0;
    QObject::connect(&content, &ContentBloc::changed, [&] { listeners.start(); });
    // Each run first restores the same selection and empty search, so all five runs start from the
    // same state.
    for (int run = 0; run < 5; ++run) {
        content.selectContent(true, -1);
        content.clearSearch(true);
        settle();
        controller.reset();
        // Covers constructing the controller and choosing movies, which builds both models and the
        // rows of ALL.
        open.add(timed([&] {
            controller = std::make_unique<ContentListController>(
                content, service<ContentRepository>(), storage, service<UtilRepository>());
            controller->setContentType(ContentsType::movie);
        }));
        // Memory is taken in the first run only.
        if (run == 0)
            withController = Memory::now();
        // A sort asked for at once, before the worker has learnt the list.
        sortAtOnce.add(timed([&] { controller->setSort(2); }));
        // A second controller is built because the first has already been sorted; after the pause
        // below, its worker has learnt the list.
        controller.reset();
        content.selectContent(true, -1);
        settle();
        controller = std::make_unique<ContentListController>(content, service<ContentRepository>(),
                                                             storage, service<UtilRepository>());
        controller->setContentType(ContentsType::movie);
        // The worker's time, at the pace a user is likely to go.
        settle(400);
        // Real categories start at 3.
        firstMove.add(timed([&] { controller->moveCategory(3 + run); }));
        // Ten moves over categories 10 to 49, at 10 + (run × 10 + i) % 40. For example, run 1 with
        // i = 5 moves to 25, so each run visits different categories.
        for (int i = 0; i < 10; ++i)
            move.add(timed([&] { controller->moveCategory(10 + (run * 10 + i) % 40); }));
        // The counts of the category column after a key move (kept from the last count).
        counts.add(timed([&] { content.categoryCount(int(ContentsType::movie), u"all"_s); }));
        // Both sorts run over ALL, the largest list. 2 is A - Z, 4 is Rating, and 0 puts the
        // default order back.
        controller->moveCategory(2); // ALL
        azSort.add(timed([&] { controller->setSort(2); }));
        ratingSort.add(timed([&] { controller->setSort(4); }));
        controller->setSort(0);
        // One keystroke: the filter text goes through the bloc (a 10 ms pause) and comes
        // back as the SEARCHED state; timed is the work of every listener of that state.
        const auto end = QObject::connect(&content, &ContentBloc::changed,
                                          [&] { lastListeners = ms(listeners.nsecsElapsed()); });
        // Each prefix waits until the bloc's state shows it. The first keystroke of a run is kept
        // apart from the three that follow. The wait has no time limit.
        const QStringList typed{u"w"_s, u"wa"_s, u"war"_s, u"war "_s};
        for (int i = 0; i < typed.size(); ++i) {
            content.searchTitle(true, typed.at(i));
            while (content.state().searchTitle != typed.at(i))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            (i == 0 ? firstKeystroke : keystroke).add(lastListeners);
        }
        // Disconnected so that later state changes do not overwrite lastListeners.
        QObject::disconnect(end);
        if (run == 0)
            withCaches = Memory::now();
    }
    line("open (controller, both models, rows of ALL): first", open.first(), "100 ms");
    line("open: best", open.best(), "100 ms");
    line("open: worst", open.worst(), "100 ms");
    line("sort A - Z at once after opening (worker not done), worst", sortAtOnce.worst(), "100 ms");
    // The worst over the five runs of each run's first move.
    line("key move to another category, first", firstMove.worst(), "16 ms");
    line("key move to another category, best", move.best(), "16 ms");
    line("key move to another category, worst", move.worst(), "16 ms");
    line("category counts, first after the catalogue loaded (ContentBloc)", firstCount, "16 ms");
    line("category counts after a key move (ContentBloc)", counts.worst(), "16 ms");
    line("sort A - Z over ALL, worst", azSort.worst(), "100 ms");
    line("sort Rating over ALL, worst", ratingSort.worst(), "100 ms");
    line("first keystroke, worst", firstKeystroke.worst(), "16 ms");
    line("later keystrokes, worst", keystroke.worst(), "16 ms");
    std::printf("  memory over the loaded catalogue: controller opened %+lld KiB resident, "
                "%+lld KiB heap;\n  with every cache learnt %+lld KiB resident, %+lld KiB heap "
                "(aim 20 MB)\n",
                qlonglong(withController.residentKiB - before.residentKiB),
                qlonglong(withController.heapKiB - before.heapKiB),
                qlonglong(withCaches.residentKiB - before.residentKiB),
                qlonglong(withCaches.heapKiB - before.heapKiB));
    // Controller, selection and search are cleared before the window section, so the page's memory
    // is measured without them.
    controller.reset();
    content.selectContent(true, -1);
    content.clearSearch(true);
    settle();

    // ---- the page in a window ---------------------------------------------------------------
    std::printf("\nthe real page in a window (software renderer); frames drawn with "
                "grabWindow()\n");
    // QML modules are looked up under qrc:/qt/qml, including the one the page's QML imports.
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    // The first open pays for compiling the QML and loading its types. The page is closed and
    // opened again to get the figure of a later page.
    QElapsedTimer cold;
    cold.start();
    PageWindow page;
    page.open(engine);
    const double coldOpen = ms(cold.nsecsElapsed());
    page.close();
    // Trimming after the close lowers the baseline that the open page's memory is measured
    // against.
    malloc_trim(0);
    const Memory beforePage = Memory::now();
    QElapsedTimer warm;
    warm.start();
    page.open(engine);
    const double warmOpen = ms(warm.nsecsElapsed());
    // Taken right after opening, before the worker is done, and including the frame that shows the
    // move.
    const double moveAtOnce = timed([&] {
        page.controller->moveCategory(20);
        page.quick->grabWindow();
    });
    settle(400);
    const Memory withPage = Memory::now();
    Times idleFrame, moveFrame, sortFrame, keyFrame;
    // Frames with nothing changed give the reference that the other frame figures are compared
    // against.
    for (int i = 0; i < 5; ++i)
        idleFrame.add(page.frame());
    // Moves to categories 3, 7, … 39, each timed together with the frame that follows it.
    for (int i = 0; i < 10; ++i) {
        moveFrame.add(timed([&] {
            page.controller->moveCategory(3 + i * 4);
            page.quick->grabWindow();
        }));
    }
    // Moving to ALL and drawing once keeps that move's frame out of the sort figures. Index 0 of
    // sortFrame is A - Z and index 1 is Rating.
    page.controller->moveCategory(2);
    page.frame();
    sortFrame.add(timed([&] {
        page.controller->setSort(2);
        page.quick->grabWindow();
    }));
    sortFrame.add(timed([&] {
        page.controller->setSort(4);
        page.quick->grabWindow();
    }));
    // Only the frame after each keystroke is timed here; the bloc's round trip is waited out
    // first.
    const QStringList typed{u"s"_s, u"st"_s, u"sta"_s};
    for (const QString &text : typed) {
        content.searchTitle(true, text);
        while (content.state().searchTitle != text)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        keyFrame.add(page.frame());
    }
    // Memory after moves, sorts and filtering, taken against the same beforePage baseline.
    const Memory withPageUsed = Memory::now();
    line("open to first frame, first page (QML compiled and types loaded)", coldOpen, "100 ms");
    line("open to first frame, next page", warmOpen, "100 ms");
    line("key move + frame at once after opening (worker not done)", moveAtOnce, "16 ms + frame");
    line("a frame with nothing changed (reference)", idleFrame.best(), "-");
    line("key move + the frame after it, best", moveFrame.best(), "16 ms + frame");
    line("key move + the frame after it, worst", moveFrame.worst(), "16 ms + frame");
    line("sort A - Z over ALL + the frame after it", sortFrame.ms.value(0), "100 ms");
    line("sort Rating over ALL + the frame after it", sortFrame.ms.value(1), "100 ms");
    line("the frame after a keystroke, worst", keyFrame.worst(), "16 ms + frame");
    std::printf("  memory the open page adds: %+lld KiB resident, %+lld KiB heap; after moves, "
                "sorts and filtering %+lld KiB resident, %+lld KiB heap (aim 20 MB)\n",
                qlonglong(withPage.residentKiB - beforePage.residentKiB),
                qlonglong(withPage.heapKiB - beforePage.heapKiB),
                qlonglong(withPageUsed.residentKiB - beforePage.residentKiB),
                qlonglong(withPageUsed.heapKiB - beforePage.heapKiB));
    page.close();
    return 0;
}
