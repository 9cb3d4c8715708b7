import QtQuick
import Vantri

// One programme of the catch-up popup: times, a clock for an archived one, the title, and a
// frame while the keyboard is on it.
Item {
    id: root
    property string times
    property string title
    property bool hasArchive: false
    property bool isCurrent: false
    property bool hasKeyFocus: false
    readonly property bool isHovered: mouse.containsMouse
    signal tap()

    height: 45

    Rectangle {
        anchors.fill: parent
        color: root.isHovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        border.color: "white"
        border.width: root.hasKeyFocus ? 2 : 0
        radius: 4
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 12
        spacing: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.times
            font: App.fonts.bodyMedium
            color: root.isCurrent ? Colors.amber : "white"
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            visible: root.hasArchive
            source: "qrc:/assets/images/clock.png"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - x - 12
            text: root.title
            elide: Text.ElideRight
            font: App.fonts.bodyMedium
            color: root.isCurrent ? Colors.amber : "white"
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tap()
    }
}
