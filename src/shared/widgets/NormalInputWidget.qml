import QtQuick
import Vantri

// A label over a one-line text box. Every edit reports the whole new text; Enter only
// leaves the box, so that the arrows and Tab move on from here.
FocusScope {
    id: root
    // A TextController, owned by the caller.
    property var controller: null
    property string title
    property string hintText
    property bool isValid: true
    signal changed(string text)

    implicitWidth: 300
    implicitHeight: column.implicitHeight
    activeFocusOnTab: true
    // Reaching the control with Tab (or a click on the label) goes on into the box.
    onActiveFocusChanged: if (activeFocus) field.forceActiveFocus()

    Column {
        id: column
        width: parent.width
        spacing: 8

        Text {
            text: root.title
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
        }
        Rectangle {
            width: parent.width
            height: 44
            radius: 8
            color: "transparent"
            border.width: 1.5
            border.color: root.isValid ? Qt.rgba(1, 1, 1, 0.3) : Colors.amber

            TextInput {
                id: field
                objectName: "inputField"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                focus: true
                color: App.fonts.textColor
                font: App.fonts.bodyLarge
                text: root.controller ? root.controller.text : ""
                EnterKey.type: Qt.EnterKeySearch
                onTextEdited: {
                    if (root.controller)
                        root.controller.text = text
                    root.changed(text)
                }
                Keys.onReturnPressed: focus = false
                Keys.onEnterPressed: focus = false
            }
            Text {
                objectName: "inputHint"
                anchors.fill: field
                verticalAlignment: Text.AlignVCenter
                visible: field.text.length === 0
                text: root.hintText
                font: App.fonts.bodyLarge
                color: App.fonts.textColor
                opacity: 0.5
            }
            FocusFrame {
                shown: field.activeFocus
                cornerRadius: 8
            }
        }
    }
}
