#pragma once

// The category column of a list page: one row per category, roles "categoryId" and
// "title". Reset only when the list itself changed, so that a redraw keeps the delegates.

#include <QAbstractListModel>

#include "models/category/category_model.h"

class CategoryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CategoryPtr> &categories() const { return m_categories; }
    void setCategories(QList<CategoryPtr> categories);

private:
    QList<CategoryPtr> m_categories;
};
