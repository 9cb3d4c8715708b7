/*
 * Turns each dialog request into a signal that the root view handles. The PIN prompt and the track
 * chooser are handed over without an owner, so the host becomes their parent before emitting.
 */
#include "repositories/util/dialog_host.h"

#include "repositories/player/track_choice.h"
#include "repositories/util/pin_prompt.h"

void DialogHost::showAlertDialog(QObject *content, double height, const QString &title)
{
    Q_EMIT alertDialogRequested(content, height, title);
}

void DialogHost::showAlertDialog1(QObject *content, double height, const QString &title,
                                  double width, double contentPadding, const QColor &titleColor)
{
    Q_EMIT alertDialog1Requested(content, height, title, width, contentPadding, titleColor);
}

void DialogHost::showLockAlert(PinPrompt *prompt, double height, const QString &title, double width)
{
    // Parented here, so that a prompt nobody shows is still freed with the host.
    prompt->setParent(this);
    Q_EMIT lockAlertRequested(prompt, height, title, width);
}

void DialogHost::showTrackChooser(TrackChoice *choice, double height, const QString &title)
{
    // Parenting the choice here means it is freed along with the host even if no view ever takes
    // it.
    choice->setParent(this);
    Q_EMIT trackChooserRequested(choice, height, title);
}
