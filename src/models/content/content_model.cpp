/*
 * Builds movie and series records from loader maps. It keeps the trailer, seasons and episodes in
 * one block that is created only on first write, so most records hold just a null pointer.
 */
#include "models/content/content_model.h"

using namespace Qt::StringLiterals;

Result<ContentPtr> ContentModel::fromJson(const JsonMap &map)
{
    LooseJson::FieldReader read(map);
    ContentModel model;
    model.id = read.required("id");
    model.categoryId = read.required("category_id");
    model.title = read.title("title");
    model.icon = read.textOr("icon", QString()).toUtf8();
    model.rating = read.textOr("rating", u"0.0"_s);
    model.rating5 = read.textOr("rating5", u"0.0"_s);
    model.extension = LooseJson::plainExtensionOr(read.value("extension"), QString());
    model.added = read.textOr("added", u"0"_s);
    // A present but empty "added" text is stored as "0", the same as a missing one.
    if (model.added.isEmpty())
        model.added = u"0"_s;
    model.m3uUrl = read.textOr("m3u_url", QString()).toUtf8();
    model.setTrailer(read.textOr("trailer", QString()));
    model.liked = read.flagOr("liked", false);
    model.watched = read.flagOr("watched", false);
    model.progress = read.realOr("progress", 0.0);
    if (read.failed())
        return read.error();
    return std::make_shared<ContentModel>(std::move(model));
}

ContentModel::Rare &ContentModel::rare()
{
    // Readers never create the block: while it is null they read the shared empty kNone.
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

void ContentModel::setTrailer(const QString &trailer)
{
    // An empty trailer allocates nothing, but it still clears a trailer that is already stored.
    if (!trailer.isEmpty() || m_rare)
        rare().trailer = trailer;
}

void ContentModel::addSeriesParts(const QList<SeasonPtr> &seasons, const QList<EpisodPtr> &episods)
{
    // Two empty lists leave a record that has no block without one.
    if (seasons.isEmpty() && episods.isEmpty())
        return;
    rare().seasons += seasons;
    rare().episods += episods;
}
