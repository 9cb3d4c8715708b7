import QtQuick
import Vantri

// One archived programme: its title, and its start and stop times. Mouse only.
Rectangle {
    id: root
    required property string title
    required property string startTime
    required property string stopTime
    property bool isSelected: false
    signal tap()

    readonly property bool isHovered: mouse.containsMouse

    height: 70
    color: isHovered ? Colors.green : Colors.dark
    border.width: 2
    border.color: isSelected ? Colors.amber : "transparent"

    Column {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            objectName: "programTitle"
            width: parent.width
            text: root.title
            maximumLineCount: 1
            elide: Text.ElideRight
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
        }
        Row {
            spacing: 6
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                text: "\ue425"
            }
            Text {
                objectName: "programTime"
                anchors.verticalCenter: parent.verticalCenter
                text: root.startTime + " - " + root.stopTime
                font: App.fonts.bodyMedium
                color: App.fonts.textColor
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tap()
    }
}
