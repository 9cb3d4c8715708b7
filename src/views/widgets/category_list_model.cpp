/*
 * Exposes a list of shared category records to QML as a flat list model; setCategories swaps the
 * whole list in with a model reset, and data() reads the id and title straight from the held
 * records.
 */
#include "category_list_model.h"

int CategoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant CategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_categories.size())
        return {};
    const CategoryModel &category = *m_categories.at(index.row());
    switch (role) {
    case IdRole:
        return category.id;
    // The title also serves the default display role, for views that do not name a role.
    case Qt::DisplayRole:
    case TitleRole:
        return category.title;
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryListModel::roleNames() const
{
    return {{IdRole, "categoryId"}, {TitleRole, "title"}};
}

void CategoryListModel::setCategories(QList<CategoryPtr> categories)
{
    // Equality uses the element type's ==; when it holds, no reset is signalled.
    if (categories == m_categories)
        return;
    beginResetModel();
    m_categories = std::move(categories);
    endResetModel();
}
