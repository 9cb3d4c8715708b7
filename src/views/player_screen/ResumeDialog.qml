import QtQuick
import QtQuick.Controls
import Vantri

// Asks whether to go on from the saved position, over the paused first picture. Ok and
// Cancel take the keyboard focus in turn (arrows), Enter presses, Escape cancels.
Popup {
    id: root
    objectName: "resumeDialog"
    // The resume point as text.
    property string time
    signal accepted()

    modal: true
    dim: true
    focus: true
    width: 420
    padding: 20
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: Colors.darkGrey; radius: 6 }
    onOpened: okButton.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 16
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Resume"
            font: App.fonts.titleLarge
            color: "white"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: App.util.getText("resume_plyaback_from_ast_position", "Resume playback from last position?")
            font: App.fonts.bodyLarge
            color: "white"
        }
        Text {
            objectName: "resumeTime"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.time
            font: App.fonts.titleMedium
            color: Colors.amber
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24
            NormalBtn {
                id: okButton
                objectName: "resumeOk"
                radius: 6
                color: Colors.accentBlue
                title: App.util.getText("ok", "Ok")
                KeyNavigation.right: cancelButton
                // Accepted before closed: closing without it starts from the beginning.
                onTap: {
                    root.accepted()
                    root.close()
                }
            }
            NormalBtn {
                id: cancelButton
                objectName: "resumeCancel"
                radius: 6
                color: "transparent"
                borderColor: "white"
                title: App.util.getText("cancel", "Cancel")
                KeyNavigation.left: okButton
                onTap: root.close()
            }
        }
    }
}
