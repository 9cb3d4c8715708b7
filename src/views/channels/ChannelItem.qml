import QtQuick
import Vantri

// One channel row: its number in the list, logo, title and, for a favourite, a star.
Rectangle {
    id: root
    property int number: 0
    property string title
    property string icon
    property bool liked: false
    property bool isSelected: false
    readonly property bool isHovered: mouse.containsMouse
    signal tap()

    height: 50
    color: isHovered ? Colors.green : Qt.rgba(0, 0, 0, 0.54)
    border.width: isSelected ? 2 : 0
    border.color: isSelected ? Colors.amber : "transparent"
    activeFocusOnTab: true

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: star.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Text {
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            text: root.number
            font: App.fonts.bodyMedium
            color: App.fonts.textColor
        }
        ContentDefaultImage {
            width: 25
            height: 25
            anchors.verticalCenter: parent.verticalCenter
            source: root.icon
            placeholder: "qrc:/assets/images/logo_small.png"
            placeholderScale: 1
            placeholderColor: "transparent"
        }
        Text {
            width: parent.width - 100
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            elide: Text.ElideRight
            maximumLineCount: 1
            font: App.fonts.bodyMedium
            color: App.fonts.textColor
        }
    }
    MaterialIcon {
        id: star
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue838"
        size: 20
        color: Colors.amber
        visible: root.liked
        width: root.liked ? 24 : 0
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tap()
    }
    FocusFrame { anchors.margins: 0 }
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onSpacePressed: root.tap()
}
