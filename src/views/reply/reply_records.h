#pragma once

// Records reach QML as opaque values and come back the same way: a list handed from one
// page to the next arrives either as the QList it was sent as, or, once the engine has
// turned it into a script array, as a QVariantList of single records (possibly inside a
// QJSValue). All of them read back here; anything else reads as no records.

#include <QJSValue>
#include <QList>
#include <QVariant>
#include <QVariantList>

template<typename Ptr>
QList<Ptr> recordsFrom(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QList<Ptr>>())
        return value.value<QList<Ptr>>();
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return recordsFrom<Ptr>(value.value<QJSValue>().toVariant());
    QList<Ptr> records;
    if (!value.canConvert<QVariantList>())
        return records;
    const QVariantList items = value.toList();
    records.reserve(items.size());
    for (const QVariant &item : items) {
        if (item.metaType() == QMetaType::fromType<Ptr>()) {
            if (Ptr record = item.value<Ptr>())
                records.append(std::move(record));
        }
    }
    return records;
}

template<typename Ptr>
QVariant recordsValue(const QList<Ptr> &records)
{
    return QVariant::fromValue(records);
}
