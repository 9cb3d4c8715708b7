#pragma once

// Contract: the add form's rules: the General and XC modes, which fields are marked once
// Save was pressed, the address sent (as typed in General mode; host plus the get.php
// address of the credentials in XC mode) and the save itself: the portal request, a short
// wait for the playlist state, the selection of the device's only playlist when there is
// just one, then added() and closeRequested(), then the toast. The
// repository and the view context outlive the form; a save goes on when it is gone.
// UI thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class PlaylistRepository;
class ViewContext;

class AddPlaylistController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isGeneral READ isGeneral WRITE setGeneral NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool isValidated READ isValidated NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool nameValid READ nameValid NOTIFY changed)
    Q_PROPERTY(bool urlValid READ urlValid NOTIFY changed)
    Q_PROPERTY(bool usernameValid READ usernameValid NOTIFY changed)
    Q_PROPERTY(bool passwordValid READ passwordValid NOTIFY changed)

public:
    explicit AddPlaylistController(QObject *parent = nullptr); // services from the root view
    AddPlaylistController(PlaylistRepository &repository, ViewContext &context,
                          QObject *parent = nullptr);

    bool isGeneral() const { return m_isGeneral; }
    void setGeneral(bool general);
    QString name() const { return m_name; }
    void setName(const QString &text);
    QString url() const { return m_url; }
    void setUrl(const QString &text);
    QString username() const { return m_username; }
    void setUsername(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    bool isValidated() const { return m_isValidated; }
    bool isSaving() const { return m_isSaving; }

    // A field is marked once Save was pressed while it is empty; the credentials only in
    // XC mode.
    bool nameValid() const { return !m_isValidated || !m_name.isEmpty(); }
    bool urlValid() const { return !m_isValidated || !m_url.isEmpty(); }
    bool usernameValid() const { return m_isGeneral || !m_isValidated || !m_username.isEmpty(); }
    bool passwordValid() const { return m_isGeneral || !m_isValidated || !m_password.isEmpty(); }

    // The address sent to the portal. No slash is taken off the typed host.
    static QString addressFor(bool isGeneral, const QString &url, const QString &username,
                              const QString &password);

    // Save: marks the empty fields and stops, or adds the playlist. The returned task ends
    // with the toast.
    Q_INVOKABLE void save() { (void)saveTask(); }
    QCoro::Task<> saveTask();

Q_SIGNALS:
    void changed();
    // After an add attempt, before the dialog closes.
    void added();
    void closeRequested();

private:
    void setText(QString &field, const QString &text);

    PlaylistRepository &m_repository;
    ViewContext &m_context;
    bool m_isGeneral = true;
    QString m_name;
    QString m_url;
    QString m_username;
    QString m_password;
    bool m_isValidated = false;
    bool m_isSaving = false;
};
