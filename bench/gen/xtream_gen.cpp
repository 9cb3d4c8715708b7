/*
 * Builds the JSON texts of an Xtream catalogue (three category lists, then movie, series and
 * live-channel streams) from one std::mt19937_64 seeded once. All of the output goes into the
 * fields of the returned XtreamCatalogueText. Many fields change with the index rather than with a
 * draw, so a parser sees mixed forms at fixed intervals. These forms include empty-string,
 * bare-number and quoted ratings, null category ids, null or empty strings, arrays, and numbers
 * written as text. Because categories and streams share one generator, changing any earlier draw
 * shifts every value after it.
 */
#include "gen/xtream_gen.h"

#include <random>

namespace {

// The words mix accented letters and other non-ASCII characters, so names carry multi-byte UTF-8.
const char *const kWords[] = {"Night",  "River", "Storm",   "Silent", "Empire", "Last",   "Red",
                              "Garden", "Code",  "Ocean",   "Winter", "Broken", "Golden", "City",
                              "Ghost",  "Ride",  "Édition", "Cœur",   "ᴴᴰ",     "Zürich"};
// mp4 appears three times, mkv twice and avi once, so a uniform pick gives mp4 half the time.
const char *const kExtensions[] = {"mp4", "mkv", "avi", "mp4", "mp4", "mkv"};

// Every 97th index, including 0, gives a bare year and draws nothing: i = 97 gives "1997" and i =
// 0 gives "1900". Other indexes draw 2 to 4 words and add a year from 1980 to 2024, namely 1980 +
// i % 45.
QByteArray name(std::mt19937_64 &random, qsizetype i)
{
    // Some titles are pure numbers ("24", "2018"): they stay texts.
    if (i % 97 == 0)
        return QByteArray::number(qint64(1900 + i % 130));
    QByteArray out;
    const int words = 2 + int(random() % 3);
    for (int w = 0; w < words; ++w) {
        if (w)
            out += ' ';
        out += kWords[random() % std::size(kWords)];
    }
    return out + " (" + QByteArray::number(qint64(1980 + i % 45)) + ')';
}

// Ids run from base to base + count - 1 as quoted texts. Names use i + 1, so the 97th category (i
// = 96) gets the numeric name "1997".
QByteArray categories(std::mt19937_64 &random, int count, int base)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += R"({"category_id":")" + QByteArray::number(base + i) + R"(","category_name":")" +
               name(random, i + 1) + R"(","parent_id":0})";
    }
    return out + ']';
}

// i % 5 picks the form: 0 gives an empty string, 1 gives the bare number 0.0, and anything else
// gives a quoted rating from "0.0" to "9.9".
QByteArray rating(std::mt19937_64 &random, qsizetype i)
{
    switch (i % 5) {
    case 0:
        return R"("")";
    case 1:
        return "0.0";
    default:
        return '"' + QByteArray::number(double(random() % 100) / 10.0, 'f', 1) + '"';
    }
}

} // namespace

XtreamCatalogueText generateXtreamCatalogue(qsizetype movies, qsizetype series, qsizetype channels,
                                            quint64 seed)
{
    std::mt19937_64 random(seed);
    XtreamCatalogueText text;
    // Category ids go 100–219 for movies, 300–359 for series and 500–699 for channels, and the
    // category_id values of the streams below fall inside these ranges.
    text.movieCategories = categories(random, 120, 100);
    text.seriesCategories = categories(random, 60, 300);
    text.channelCategories = categories(random, 200, 500);

    QByteArray &m = text.movies;
    // Reserves an estimate per item for each of the three arrays, so appending rarely reallocates.
    m.reserve(movies * 360);
    m += '[';
    for (qsizetype i = 0; i < movies; ++i) {
        if (i)
            m += ',';
        const QByteArray id = QByteArray::number(qint64(18000 + i));
        // rating_5based is a one-decimal number from 0.5 to 5.4 unless i % 3 is 0, in which case
        // it is an integer from 0 to 4. added rises by 37 per movie. category_id is null at every
        // 211th index, and custom_sid is null at every 7th.
        m += R"({"num":)" + QByteArray::number(qint64(i + 1)) + R"(,"name":")" + name(random, i) +
             R"(","stream_type":"movie","stream_id":)" + id +
             R"(,"stream_icon":"https:\/\/image.example.invalid\/t\/p\/w400\/)" + id +
             R"(.jpg","rating":)" + rating(random, i) + R"(,"rating_5based":)" +
             (i % 3 ? QByteArray::number(double(random() % 50) / 10.0 + 0.5, 'f', 1)
                    : QByteArray::number(qint64(random() % 5))) +
             R"(,"added":")" + QByteArray::number(qint64(1519215426 + i * 37)) +
             R"(","category_id":)" +
             (i % 211 == 0 ? QByteArray("null")
                           : '"' + QByteArray::number(qint64(100 + random() % 120)) + '"') +
             R"(,"container_extension":")" + kExtensions[random() % std::size(kExtensions)] +
             R"(","custom_sid":)" + (i % 7 ? R"("")" : "null") + R"(,"direct_source":""})";
    }
    m += ']';

    QByteArray &s = text.series;
    s.reserve(series * 900);
    s += '[';
    for (qsizetype i = 0; i < series; ++i) {
        if (i)
            s += ',';
        const QByteArray id = QByteArray::number(qint64(400 + i));
        // The plot holds backslash-escaped quotes. backdrop_path goes by i % 3: an array, null or
        // an empty string. category_id is null at every 157th index.
        s += R"({"num":)" + QByteArray::number(qint64(i + 1)) + R"(,"name":")" + name(random, i) +
             R"(","title":"","year":"","stream_type":"series","series_id":)" + id +
             R"(,"cover":"https://image.example.invalid/c/)" + id +
             R"(.jpg","plot":"A \\\"quoted\\\" plot of some length, as panels send it, )"
             R"(with enough words to look like the real thing.","cast":"A, B, C","director":"D",)"
             R"("genre":"Drama \/ Crime","release_date":"2019-01-01","releaseDate":"2019-01-01",)"
             R"("last_modified":")" +
             QByteArray::number(qint64(1600000000 + i)) + R"(","rating":)" + rating(random, i) +
             R"(,"rating_5based":)" + QByteArray::number(double(random() % 50) / 10.0, 'f', 1) +
             R"(,"backdrop_path":)" +
             (i % 3 == 0 ? QByteArray(R"(["https:\/\/b.example.invalid\/1.jpg"])")
                         : (i % 3 == 1 ? QByteArray("null") : QByteArray(R"("")"))) +
             R"(,"youtube_trailer":"","episode_run_time":"60,43","category_id":)" +
             (i % 157 == 0 ? QByteArray("null")
                           : '"' + QByteArray::number(qint64(300 + random() % 60)) + '"') +
             "}";
    }
    s += ']';

    QByteArray &c = text.channels;
    c.reserve(channels * 330);
    c += '[';
    for (qsizetype i = 0; i < channels; ++i) {
        if (i)
            c += ',';
        // Odd indexes get an empty stream_icon. epg_channel_id is set only when i % 4 is 0.
        // tv_archive is 1 at every 9th index. tv_archive_duration is the text "3" at every 111th
        // index and the number 0 elsewhere. category_id is null at every 97th index.
        c += R"({"num":)" + QByteArray::number(qint64(i + 1)) + R"(,"name":"CH )" +
             name(random, i) + R"( ᴴᴰ","stream_type":"live","stream_id":)" +
             QByteArray::number(qint64(1000 + i)) + R"(,"stream_icon":)" +
             (i % 2 ? QByteArray(R"("")")
                    : R"("http:\/\/logo.example.invalid\/)" + QByteArray::number(qint64(i)) +
                          R"(.png")") +
             R"(,"epg_channel_id":)" + (i % 4 ? QByteArray("null") : QByteArray(R"("ch.uk")")) +
             R"(,"added":"1535126376","custom_sid":"","tv_archive":)" + (i % 9 ? "0" : "1") +
             R"(,"direct_source":"","tv_archive_duration":)" + (i % 111 ? "0" : R"("3")") +
             R"(,"category_id":)" +
             (i % 97 == 0 ? QByteArray("null")
                          : '"' + QByteArray::number(qint64(500 + random() % 200)) + '"') +
             "}";
    }
    c += ']';
    return text;
}
