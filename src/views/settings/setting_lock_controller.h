#pragma once

// Contract: the rules of the two parental-control dialogs of the settings.
//
// SettingLockController checks the change-PIN form. The first rule that applies decides
// which fields are marked and which message is toasted; a form that passes stores the new
// PIN under "lock-code", reports it to the portal without waiting for the answer (a
// failure there is not shown: the local PIN is already changed), emits accepted() so that
// the view clears its fields and closes, and then toasts the success.
//
// LockCategoryController lists the categories of one kind (pseudo-categories left out)
// with a tick for those hidden. One stored list, "locked-channels", serves every kind, so
// ids of the other kinds stay in the selection. Ticks change only the selection; save()
// stores it. The services and the content holder outlive both. UI thread only.

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "models/category/category_model.h"
#include "shared/utils/enums.h"

class ContentBloc;
class StorageRepository;
class UtilRepository;

class SettingLockController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool currentValid READ currentValid NOTIFY validityChanged)
    Q_PROPERTY(bool newValid READ newValid NOTIFY validityChanged)
    Q_PROPERTY(bool confirmValid READ confirmValid NOTIFY validityChanged)

public:
    // The outcome of one check: which fields are valid, and the message when one is not.
    struct Verdict
    {
        bool currentValid = true;
        bool newValid = true;
        bool confirmValid = true;
        QString message; // translated; empty when all is valid

        bool valid() const { return currentValid && newValid && confirmValid; }
        bool operator==(const Verdict &) const = default;
    };

    explicit SettingLockController(QObject *parent = nullptr); // services from the locator
    SettingLockController(StorageRepository &storage, UtilRepository &util,
                          QObject *parent = nullptr);

    // The rules alone, against the PIN in force.
    static Verdict check(const QString &pin, const QString &current, const QString &newPin,
                         const QString &confirm);
    static QString changedMessage();

    bool currentValid() const { return m_verdict.currentValid; }
    bool newValid() const { return m_verdict.newValid; }
    bool confirmValid() const { return m_verdict.confirmValid; }

    // Checks the form against the PIN in force now and acts on the verdict; true when the
    // PIN was changed.
    Q_INVOKABLE bool submit(const QString &current, const QString &newPin, const QString &confirm);

Q_SIGNALS:
    void validityChanged();
    void accepted();

private:
    StorageRepository &m_storage;
    UtilRepository &m_util;
    Verdict m_verdict;
};

// The categories of one kind: roles "categoryId", "title" and "hidden".
class LockCategoryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        HiddenRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<CategoryPtr> categories, const QStringList *selection);
    // The tick of `row` was drawn from the selection, which has changed.
    void selectionChanged(int row);
    const QList<CategoryPtr> &categories() const { return m_categories; }

private:
    QList<CategoryPtr> m_categories;
    const QStringList *m_selection = nullptr;
};

class LockCategoryController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A ContentsType value: channel, movie or series.
    Q_PROPERTY(
        int contentType READ contentTypeValue WRITE setContentTypeValue NOTIFY contentTypeChanged)
    Q_PROPERTY(QAbstractItemModel *categories READ categoriesModel CONSTANT)

public:
    explicit LockCategoryController(QObject *parent = nullptr); // services from the root view
    LockCategoryController(ContentBloc &content, StorageRepository &storage,
                           QObject *parent = nullptr);

    int contentTypeValue() const { return int(m_kind); }
    void setContentTypeValue(int kind);
    QAbstractItemModel *categoriesModel() { return &m_model; }
    const LockCategoryModel &model() const { return m_model; }
    const QStringList &selection() const { return m_selection; }

    // Removes the id of the category at `row` from the selection when it is there, appends
    // it otherwise.
    Q_INVOKABLE void toggle(int row);
    // Stores the selection as "locked-channels".
    Q_INVOKABLE void save();

Q_SIGNALS:
    void contentTypeChanged();

private:
    QPointer<ContentBloc> m_content;
    StorageRepository &m_storage;
    ContentsType m_kind = ContentsType::none;
    QStringList m_selection;
    LockCategoryModel m_model;
};
