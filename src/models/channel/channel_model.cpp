/*
 * Builds a shared live-channel record from a stream map through one FieldReader; if any read has
 * failed, nothing is built and its error is returned, and the guide and extras stay unset.
 */
#include "models/channel/channel_model.h"

using namespace Qt::StringLiterals;

Result<ChannelPtr> ChannelModel::fromJson(const JsonMap &map)
{
    LooseJson::FieldReader read(map);
    ChannelModel model;
    // Any kind is turned into text, so an integer 42 becomes "42".
    model.id = LooseJson::textOf(read.value("stream_id"));
    model.title = read.title("name");
    model.icon = read.textOr("stream_icon", QString()).toUtf8();
    // It goes into stream addresses, so anything but a plain extension counts as missing.
    model.extension = LooseJson::plainExtensionOr(read.value("container_extension"), u"ts"_s);
    const LooseValue &archive = read.value("tv_archive");
    // A text "1", a real 1.0 or a boolean true all leave hasArchive false.
    model.hasArchive = archive.kind() == LooseValue::Kind::Int && archive.toInt() == 1;
    model.categoryId = read.textOr("category_id", QString());
    model.m3uUrl = read.textOr("m3u_url", QString()).toUtf8();
    model.liked = read.flagOr("liked", false);
    model.watched = read.flagOr("watched", false);
    // These two members are only checked and are never stored.
    read.validate("stream_type");
    read.validate("added");
    if (read.failed())
        return read.error();
    return std::make_shared<ChannelModel>(std::move(model));
}
