import QtQuick
import QtQuick.Controls
import Vantri

// Draws the current toast of the window's toast queue, in the window's overlay layer: forms
// inside dialogs report their errors as toasts, so a toast must be drawn over any dialog.
Rectangle {
    id: root

    parent: Overlay.overlay
    visible: App.util.toasts.active
    width: App.util.toasts.width
    height: label.implicitHeight + 24
    radius: 12
    color: "#CC222222"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: App.util.toasts.bottomPadding >= 0 ? App.util.toasts.bottomPadding
                                                             : parent.height / 2 - 30
    z: 1000

    Text {
        id: label
        objectName: "toastText"
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: App.util.toasts.text
        color: "white"
        font: App.fonts.bodyMedium
    }
}
