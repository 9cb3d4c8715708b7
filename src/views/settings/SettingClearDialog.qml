import QtQuick
import Vantri

// The confirmation of a clearing: the question, then Cancel and Clear.
Item {
    id: root
    objectName: "settingClearDialog"
    property SettingsController controller
    // The settings row: 9 everything, 10 the movie watch lists, 11 the series watch lists.
    property int row: 9
    signal closeRequested()

    // The keys start on Cancel, once the dialog is on screen.
    Timer {
        running: true
        interval: 0
        onTriggered: cancel.forceActiveFocus()
    }

    Text {
        objectName: "clearQuestion"
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.row === 9 ? "Are you sure to clear cache?" : "Are you sure to remvoe all watch lists?"
        font: App.fonts.bodyLarge
        color: App.fonts.textColor
    }
    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20
        NormalBtn {
            id: cancel
            objectName: "clearCancel"
            width: 140
            height: 40
            radius: 4
            color: Colors.darkGrey
            borderColor: "white"
            title: App.util.getText("cancel", "Cancel")
            onTap: root.closeRequested()
        }
        NormalBtn {
            objectName: "clearConfirm"
            width: 140
            height: 40
            radius: 4
            color: Colors.amber
            title: App.util.getText("clear", "Clear")
            onTap: {
                root.controller.clear(root.row)
                root.closeRequested()
            }
        }
    }
}
