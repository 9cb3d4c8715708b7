/*
 * Turns one guide entry's JSON map into a ProgramModel. FieldReader keeps only the first failing
 * field, so every field is read before the single check that returns its error.
 */
#include "models/program/program_model.h"

using namespace Qt::StringLiterals;

Result<ProgramPtr> ProgramModel::fromJson(const JsonMap &map)
{
    LooseJson::FieldReader read(map);
    ProgramModel model;
    model.id = read.required("id");
    model.title = read.textOr("title", u"Unknown"_s);
    model.startTimestamp = read.required("start_timestamp");
    model.stopTimestamp = read.required("stop_timestamp");
    const LooseValue &archive = read.value("has_archive");
    model.hasArchive = !archive.isAbsent() && LooseJson::textOf(archive) == u"1";
    read.validate("channel_id");
    if (read.failed())
        return read.error();
    return std::make_shared<ProgramModel>(std::move(model));
}
