pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The three backgrounds side by side; the current one framed in amber. Choosing one
// selects it and closes the dialog.
Item {
    id: root
    objectName: "settingThemeDialog"
    property SettingsController controller
    signal closeRequested()
    // The highlighted choice, the current theme when the dialog opens.
    property string chosen: controller ? controller.currentTheme() : ""

    Row {
        anchors.centerIn: parent
        spacing: 16
        Repeater {
            model: root.controller ? root.controller.themes() : []
            Column {
                id: choice
                required property var modelData
                required property int index
                spacing: 8
                Rectangle {
                    id: frame
                    objectName: "theme_" + choice.modelData.file
                    readonly property bool framed: root.chosen === choice.modelData.file
                    width: 180
                    height: 110
                    color: "transparent"
                    border.width: 3
                    border.color: framed ? Colors.amber : "transparent"
                    activeFocusOnTab: true
                    function choose() {
                        root.chosen = choice.modelData.file
                        root.controller.selectTheme(choice.modelData.file)
                        root.closeRequested()
                    }
                    Image {
                        anchors.fill: parent
                        anchors.margins: 4
                        source: "qrc:/assets/images/" + choice.modelData.file
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: 360
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: frame.choose()
                    }
                    Keys.onReturnPressed: frame.choose()
                    Keys.onEnterPressed: frame.choose()
                    Keys.onSpacePressed: frame.choose()
                    FocusFrame {}
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: choice.modelData.label
                    font: App.fonts.bodyLarge
                    color: App.fonts.textColor
                }
            }
        }
    }
}
