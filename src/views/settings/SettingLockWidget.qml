pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The change-PIN form, shown in a dialog: the current PIN, the new one and its
// confirmation, then OK and Cancel. The controller decides; a field it marks invalid draws
// its error border and takes the keyboard focus, and its message comes as a toast over
// the dialog.
FocusScope {
    id: root
    objectName: "settingLockWidget"
    signal closeRequested()

    implicitWidth: 400
    implicitHeight: 340

    SettingLockController {
        id: lock
        onAccepted: {
            currentPin.text = ""
            newPin.text = ""
            confirmPin.text = ""
            root.closeRequested()
        }
    }
    TextController { id: currentPin }
    TextController { id: newPin }
    TextController { id: confirmPin }
    FocusNode { id: currentFocus }
    FocusNode { id: newFocus }
    FocusNode { id: confirmFocus }
    AfterLayoutMixin {
        onAfterFirstLayout: currentFocus.requestFocus()
    }

    // Runs the check; after a refusal the first marked field takes the focus.
    function submit() {
        if (lock.submit(currentPin.text, newPin.text, confirmPin.text))
            return
        if (!lock.currentValid)
            currentFocus.requestFocus()
        else if (!lock.newValid)
            newFocus.requestFocus()
        else
            confirmFocus.requestFocus()
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 4
        spacing: 6

        Text {
            objectName: "currentLabel"
            text: (App.util.languageRevision, App.util.getText("password", "Password").replace(/:/g, "") + ":")
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
        }
        LockInputWidget {
            id: currentField
            objectName: "currentField"
            width: parent.width
            controller: currentPin
            focusNode: currentFocus
            isValid: lock.currentValid
            onSubmit: newFocus.requestFocus()
            KeyNavigation.down: newField
        }
        Text {
            objectName: "newLabel"
            text: (App.util.languageRevision, App.util.getText("new_password", "Password") + ":")
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
        }
        LockInputWidget {
            id: newField
            objectName: "newField"
            width: parent.width
            controller: newPin
            focusNode: newFocus
            isValid: lock.newValid
            onSubmit: confirmFocus.requestFocus()
            KeyNavigation.up: currentField
            KeyNavigation.down: confirmField
        }
        Text {
            objectName: "confirmLabel"
            text: (App.util.languageRevision, App.util.getText("confirm_password", "Confirm Password") + ":")
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
        }
        LockInputWidget {
            id: confirmField
            objectName: "confirmField"
            width: parent.width
            controller: confirmPin
            focusNode: confirmFocus
            isValid: lock.confirmValid
            onSubmit: root.submit()
            KeyNavigation.up: newField
            KeyNavigation.down: okButton
        }
        Item {
            width: parent.width
            height: 8
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            NormalBtn {
                id: okButton
                objectName: "okButton"
                width: 150
                height: 40
                radius: 6
                color: Colors.green
                borderColor: "white"
                title: (App.util.languageRevision, App.util.getText("ok", "OK"))
                onTap: root.submit()
                KeyNavigation.right: cancelButton
                KeyNavigation.up: confirmField
            }
            NormalBtn {
                id: cancelButton
                objectName: "cancelButton"
                width: 150
                height: 40
                radius: 6
                color: Colors.dark
                borderColor: "white"
                title: (App.util.languageRevision, App.util.getText("cancel", "Cancel"))
                onTap: root.closeRequested()
                KeyNavigation.left: okButton
                KeyNavigation.up: confirmField
            }
        }
    }
}
