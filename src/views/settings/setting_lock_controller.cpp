/*
 * Runs the two parental-control dialogs of the settings. check() applies the change-PIN rules in a
 * fixed order, and submit() runs them against the PIN that UtilRepository reports. submit()
 * publishes field validity only when the verdict differs, then stores and reports the new PIN.
 * LockCategoryController builds the category list of one content kind and reads the stored
 * selection into m_selection. It hands LockCategoryModel a pointer to that list, so the model's
 * hidden role reads the controller's list directly. toggle() edits the list and asks the model to
 * redraw one row, and save() writes it back.
 */
#include "views/settings/setting_lock_controller.h"

#include <QSet>

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

// ---- the change-PIN form ---------------------------------------------------------------

SettingLockController::SettingLockController(QObject *parent)
    : SettingLockController(service<StorageRepository>(), service<UtilRepository>(), parent)
{}

SettingLockController::SettingLockController(StorageRepository &storage, UtilRepository &util,
                                             QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_util(util)
{}

SettingLockController::Verdict SettingLockController::check(const QString &pin,
                                                            const QString &current,
                                                            const QString &newPin,
                                                            const QString &confirm)
{
    // A pointer to the static lookup, called as text(key, fallback): each message is looked up by
    // its key, with an English fallback.
    const auto text = &UtilRepository::getText;
    Verdict verdict;
    // The first matching rule wins. For example, with current equal to pin, newPin "5678" and
    // confirm "", the mismatch branch is skipped because confirm is empty. The last branch then
    // marks only the confirm field.
    if (current.isEmpty()) {
        verdict.currentValid = false;
        verdict.message =
            text(u"current_password_is_required"_s, u"Please enter your current password"_s);
    } else if (current != pin) {
        verdict.currentValid = false;
        verdict.message =
            text(u"current_password_does_not_match"_s, u"Current password does not match"_s);
    } else if (newPin.isEmpty()) {
        verdict.newValid = false;
        verdict.message = text(u"new_password_is_required"_s, u"Please enter a new password"_s);
    } else if (!confirm.isEmpty() && confirm != newPin) {
        verdict.newValid = false;
        verdict.confirmValid = false;
        verdict.message = text(u"password_not_match"_s, u"Password does not match"_s);
    } else if (confirm.isEmpty()) {
        verdict.confirmValid = false;
        // The stray quote is the shipped English text.
        verdict.message = text(u"password_confirm_is_required"_s, u"\"PIN code is required"_s);
    }
    // When no rule matches, all three flags stay true and the message stays empty, so valid() is
    // true.
    return verdict;
}

QString SettingLockController::changedMessage()
{
    return UtilRepository::getText(u"parent_account_password_changed"_s,
                                   u"Your parent account password changed successfully"_s);
}

bool SettingLockController::submit(const QString &current, const QString &newPin,
                                   const QString &confirm)
{
    const Verdict verdict = check(m_util.getLockCode(), current, newPin, confirm);
    // Verdict only defines a defaulted ==, hence the negation. validityChanged fires only when a
    // flag or the message changed, so repeating the same failing input does not notify the view
    // again.
    if (!(verdict == m_verdict)) {
        m_verdict = verdict;
        Q_EMIT validityChanged();
    }
    if (!verdict.valid()) {
        m_util.showToast(verdict.message);
        return false;
    }
    m_storage.saveCoreData(StoreKeys::kLockCode, newPin);
    // Not waited for: the local PIN is in force whatever the portal answers.
    m_util.changePinCode(newPin);
    Q_EMIT accepted();
    m_util.showToast(changedMessage());
    return true;
}

// ---- the hide-categories list ----------------------------------------------------------

int LockCategoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant LockCategoryModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows out of range and indexes with a parent, so at() below only gets a valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CategoryPtr &category = m_categories.at(index.row());
    switch (role) {
    case IdRole:
        return category->id;
    case TitleRole:
        return category->title;
    case HiddenRole:
        // Reads the controller's selection through the pointer; until reset() supplies one, every
        // row shows unticked.
        return m_selection && m_selection->contains(category->id);
    default:
        return {};
    }
}

QHash<int, QByteArray> LockCategoryModel::roleNames() const
{
    return {{IdRole, "categoryId"_ba}, {TitleRole, "title"_ba}, {HiddenRole, "hidden"_ba}};
}

// The selection pointer must stay valid while the model has rows. LockCategoryController passes
// its own member, which lives as long as its model.
void LockCategoryModel::reset(QList<CategoryPtr> categories, const QStringList *selection)
{
    beginResetModel();
    m_categories = std::move(categories);
    m_selection = selection;
    endResetModel();
}

void LockCategoryModel::selectionChanged(int row)
{
    // Only the tick changes: the row keeps its delegate, and so the keyboard focus.
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {HiddenRole});
}

LockCategoryController::LockCategoryController(QObject *parent)
    : LockCategoryController(*MyApp::instance()->content(), service<StorageRepository>(), parent)
{}

LockCategoryController::LockCategoryController(ContentBloc &content, StorageRepository &storage,
                                               QObject *parent)
    : QObject(parent)
    , m_content(&content)
    , m_storage(storage)
    , m_model(this)
{}

void LockCategoryController::setContentTypeValue(int kind)
{
    // Setting the same kind again reloads nothing, so the current ticks, unsaved ones included,
    // are kept.
    if (kind == int(m_kind))
        return;
    m_kind = ContentsType(kind);

    QList<CategoryPtr> categories;
    // m_content is a QPointer: once the content holder is gone the list comes out empty, but the
    // stored selection is still read.
    if (m_content) {
        static const QSet<QString> pseudo{u"all"_s, u"recent"_s, u"continue-watching"_s,
                                          u"favorites"_s};
        for (const CategoryPtr &category : m_content->state().categoriesOf(m_kind)) {
            if (!pseudo.contains(category->id))
                categories.append(category);
        }
    }
    // Reloading the stored list here drops toggles that were not saved. Ids of every kind are kept
    // because one list serves all kinds.
    m_selection = StorageRepository::splitList(m_storage.getStringData(StoreKeys::kLockedChannels));
    m_model.reset(std::move(categories), &m_selection);
    Q_EMIT contentTypeChanged();
}

void LockCategoryController::toggle(int row)
{
    // Rows out of range, negative ones included, are ignored.
    if (row < 0 || row >= m_model.categories().size())
        return;
    const QString &id = m_model.categories().at(row)->id;
    // removeAll returns how many copies it removed, and zero means the id was absent, so it is
    // appended. For example, {"5"} toggling "7" gives {"5","7"}, and toggling "5" then gives
    // {"7"}.
    if (m_selection.removeAll(id) == 0)
        m_selection.append(id);
    m_model.selectionChanged(row);
}

void LockCategoryController::save()
{
    // Comma-joined, the same stored text that setContentTypeValue reads back through splitList.
    m_storage.saveStringData(StoreKeys::kLockedChannels, m_selection.join(u','));
}
