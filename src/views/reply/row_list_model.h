#pragma once

// A read-only list model over rows of any copyable type, its roles given as a table of
// name → getter. The catch-up pages rebuild their lists as a whole, so the only change is
// a reset, and setRows() skips it when the new rows compare equal to the old ones (records
// compare by identity): delegates that keep per-row state are not recreated by a redraw
// that changes nothing they show.

#include <functional>
#include <utility>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

template<typename Row>
class RowListModel : public QAbstractListModel
{
public:
    using Getter = std::function<QVariant(const Row &)>;
    using Role = std::pair<QByteArray, Getter>;

    explicit RowListModel(QList<Role> roles, QObject *parent = nullptr)
        : QAbstractListModel(parent)
        , m_roles(std::move(roles))
    {}

    const QList<Row> &rows() const { return m_rows; }

    // Returns whether the rows changed.
    bool setRows(QList<Row> rows)
    {
        if (rows == m_rows)
            return false;
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return true;
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int column = role - Qt::UserRole;
        if (!checkIndex(index,
                        CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
            column < 0 || column >= m_roles.size())
            return {};
        return m_roles.at(column).second(m_rows.at(index.row()));
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (qsizetype i = 0; i < m_roles.size(); ++i)
            names.insert(Qt::UserRole + int(i), m_roles.at(i).first);
        return names;
    }

private:
    QList<Role> m_roles;
    QList<Row> m_rows;
};
