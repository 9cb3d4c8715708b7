#include "repositories/util/dialog_host.h"

void DialogHost::showAlertDialog(QObject *content, double height, const QString &title)
{
    Q_EMIT alertDialogRequested(content, height, title);
}

void DialogHost::showAlertDialog1(QObject *content, double height, const QString &title,
                                  double width, double contentPadding, const QColor &titleColor)
{
    Q_EMIT alertDialog1Requested(content, height, title, width, contentPadding, titleColor);
}
