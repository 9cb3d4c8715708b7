#pragma once

// Contract: asks the root view to open a modal dialog. The content is a QML component
// (passed as its QObject) that the dialog instantiates; the root view owns the dialog
// and destroys it when it closes. UI thread only.

#include <QColor>
#include <QObject>
#include <QString>

class PinPrompt;
class TrackChoice;

class DialogHost : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A white 400-wide panel `height` high with a dark title bar and a close cross.
    Q_INVOKABLE void showAlertDialog(QObject *content, double height, const QString &title);
    // A dark grey `width` × `height` panel with a centred bold title and a divider in
    // `titleColor`, and the content inside `contentPadding`.
    Q_INVOKABLE void showAlertDialog1(QObject *content, double height, const QString &title,
                                      double width, double contentPadding = 8,
                                      const QColor &titleColor = Qt::white);
    // The PIN prompt in the dark dialog frame. Takes the prompt; the view deletes it when
    // its dialog is gone.
    void showLockAlert(PinPrompt *prompt, double height, const QString &title, double width);
    // A track chooser in the white dialog frame. Takes the choice; the view deletes it when
    // its dialog is gone.
    void showTrackChooser(TrackChoice *choice, double height, const QString &title);

Q_SIGNALS:
    void alertDialogRequested(QObject *content, double height, const QString &title);
    void alertDialog1Requested(QObject *content, double height, const QString &title, double width,
                               double contentPadding, const QColor &titleColor);
    void lockAlertRequested(QObject *prompt, double height, const QString &title, double width);
    void trackChooserRequested(QObject *choice, double height, const QString &title);
};
