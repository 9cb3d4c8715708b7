import QtQuick
import Vantri

// Opens the dialogs the services ask for, over the window this item is in. Not
// "ComponentBehavior: Bound": the dialog frame builds the PIN content in its own context.
Item {
    id: root
    // The dialog opened last, while it exists.
    property var current: null

    Component {
        id: alertDialog
        AlertDialog {}
    }
    Component {
        id: alertDialog1
        AlertDialog1 {}
    }
    Component {
        id: pinCode
        PinCodeWidget {}
    }
    Component {
        id: trackChooser
        SetSubtitleWidget {}
    }
    Connections {
        target: App.util.dialogs
        function onAlertDialogRequested(content, height, title) {
            root.current = alertDialog.createObject(root, {content: content, height: height, title: title})
            root.current.open()
        }
        function onAlertDialog1Requested(content, height, title, width, contentPadding, titleColor) {
            root.current = alertDialog1.createObject(root, {content: content, height: height, title: title, width: width, contentPadding: contentPadding, titleColor: titleColor})
            root.current.open()
        }
        function onTrackChooserRequested(choice, height, title) {
            root.current = alertDialog.createObject(root, {content: trackChooser, contentProperties: {choice: choice}, height: height, title: title})
            root.current.open()
        }
        function onLockAlertRequested(prompt, height, title, width) {
            root.current = alertDialog1.createObject(root, {content: pinCode, contentProperties: {prompt: prompt}, height: height, title: title, width: width})
            root.current.open()
        }
    }
}
