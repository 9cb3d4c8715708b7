import QtQuick
import Vantri

// A value with a copy button: the button puts the value on the system clipboard and shows
// `message` as a toast, unless `message` is empty.
Item {
    id: root
    property string text
    property string message
    // Width of the empty space before the value. Not `width`, which is the control's own.
    property real leadingWidth: 0
    property var textStyle: null
    property color textColor: App.fonts.textColor

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Item {
            width: root.leadingWidth
            height: 1
        }
        Text {
            objectName: "copyValue"
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: root.text
            font: root.textStyle ?? App.fonts.bodyMedium
            color: root.textColor
        }
        Item {
            id: copyButton
            objectName: "copyButton"
            width: 32
            height: 32
            activeFocusOnTab: true

            MaterialIcon {
                anchors.centerIn: parent
                size: 20
                // content_copy
                text: "\ue14d"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: App.util.copyText(root.text, root.message)
            }
            Keys.onReturnPressed: App.util.copyText(root.text, root.message)
            Keys.onEnterPressed: App.util.copyText(root.text, root.message)
            Keys.onSpacePressed: App.util.copyText(root.text, root.message)

            FocusFrame { cornerRadius: 16 }
        }
    }
}
