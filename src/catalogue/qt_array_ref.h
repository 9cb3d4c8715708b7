#pragma once

// The one place that reaches into Qt's array data: the block behind a QByteArray or QString,
// its reference count (`ref_`, Qt's internal though not declared private) and a text built on
// a block that Qt did not fill itself. A catalogue holds millions of texts: a heap block
// and an atomic operation for each would cost more than the rest of the parse, so the packed
// records hand out texts from shared blocks and count their references in bulk.
//
// Nothing else touches `ref_`; a new Qt version is checked here, once, before it is used.

#include <type_traits>

#include <QArrayDataPointer>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

static_assert(QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0),
              "qt_array_ref.h is verified with Qt 6.4 only: check QArrayData's reference count "
              "before building with another Qt");

namespace qtarray {

// Sets the count of a block that no one else holds yet.
inline void setReferences(QArrayData *block, int count)
{
    block->ref_.storeRelaxed(count);
}

// Adds `count` references at once (takes them with a negative count).
inline void addReferences(QArrayData *block, int count)
{
    block->ref_.fetchAndAddOrdered(count);
}

// Drops one reference, and frees the block with the last one.
template<typename Char>
void dropReference(QTypedArrayData<Char> *block)
{
    if (!block->deref())
        QTypedArrayData<Char>::deallocate(block);
}

// The block that holds a text's memory, or null for raw data (QByteArray::fromRawData).
inline QTypedArrayData<char> *blockOf(const QByteArray &text)
{
    return const_cast<QByteArray &>(text).data_ptr().d_ptr();
}

// A text of `size` units at `begin` inside `block`, holding one of the block's references:
// the caller has counted it already. Changing the text detaches it as usual.
template<typename Char>
auto textIn(QTypedArrayData<Char> *block, Char *begin, qsizetype size)
{
    using Text = std::conditional_t<std::is_same_v<Char, char>, QByteArray, QString>;
    return Text(QArrayDataPointer<Char>(block, begin, size));
}

} // namespace qtarray
