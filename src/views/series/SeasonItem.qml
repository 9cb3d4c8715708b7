import QtQuick
import Vantri

// One row of the seasons column: "Season N" and, dimmed, how many episodes it has.
Rectangle {
    id: root
    property string title
    property string countText
    property bool isSelected: false
    signal tap()

    readonly property bool isHovered: mouse.containsMouse

    height: 60
    color: isSelected ? Colors.green : isHovered ? Qt.rgba(1, 1, 1, 0.1) : "transparent"

    Column {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "seasonTitle"
            width: parent.width
            elide: Text.ElideRight
            text: root.title
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
        }
        Text {
            objectName: "seasonCount"
            width: parent.width
            elide: Text.ElideRight
            text: root.countText
            font: App.fonts.bodySmall
            color: App.fonts.textColor
            opacity: 0.6
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tap()
    }
}
