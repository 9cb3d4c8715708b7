pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The parental PIN prompt inside its dialog: the PIN box, a line for the wrong-PIN
// message, and Cancel and OK. The prompt object decides; this draws and forwards.
FocusScope {
    id: root
    objectName: "pinCodeWidget"
    // The PinPrompt of this dialog; it is released with the dialog.
    property var prompt: null
    signal closeRequested()

    TextController { id: pin }
    FocusNode { id: pinFocus }
    AfterLayoutMixin {
        objectName: "pinAfterLayout"
        onAfterFirstLayout: pinFocus.requestFocus()
    }
    Connections {
        target: root.prompt
        function onAccepted() { root.closeRequested() }
        function onRejected() {
            pin.text = ""
            pinFocus.requestFocus()
        }
    }
    Component.onDestruction: if (root.prompt) root.prompt.release()

    Column {
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 10

        LockInputWidget {
            id: field
            objectName: "pinField"
            width: parent.width
            controller: pin
            focusNode: pinFocus
            isDark: true
            isValid: true
            onSubmit: (text) => root.prompt.check(text)
            KeyNavigation.down: okButton
        }
        Text {
            objectName: "pinMessage"
            width: parent.width
            height: 20
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: root.prompt ? root.prompt.message : ""
            font: App.fonts.bodyMedium
            color: Colors.error
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            NormalBtn {
                id: cancelButton
                objectName: "cancelButton"
                width: 150
                height: 40
                radius: 6
                color: Colors.dark
                borderColor: "white"
                title: (App.util.languageRevision, App.util.getText("cancel", "Cancel").toUpperCase())
                onTap: root.closeRequested()
                KeyNavigation.right: okButton
                KeyNavigation.up: field
            }
            NormalBtn {
                id: okButton
                objectName: "okButton"
                width: 150
                height: 40
                radius: 6
                color: Colors.green
                borderColor: "white"
                title: (App.util.languageRevision, App.util.getText("ok", "Ok").toUpperCase())
                onTap: root.prompt.check(pin.text)
                KeyNavigation.left: cancelButton
                KeyNavigation.up: field
            }
        }
    }
}
