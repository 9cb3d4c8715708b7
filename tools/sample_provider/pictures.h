#pragma once

// Posters, covers and episode stills of the sample catalogue, drawn in process: the title on a
// gradient whose colour follows the item, so that each picture tells which item it belongs to.

#include <QByteArray>
#include <QString>

namespace SamplePictures {

struct Picture
{
    QByteArray bytes; // empty: no such picture
    QByteArray type;
};

// `path` is the part of an address after "/images/": "movie/201/poster.png",
// "movie/201/cover.jpg", "series/301/poster.png", "series/301/cover.jpg",
// "series/301/season2.png", "episode/30112/still.jpg".
Picture draw(const QString &path);

} // namespace SamplePictures
