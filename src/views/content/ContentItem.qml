import QtQuick
import Vantri

// One movie or series row: the title, an eye when watched, a star when liked, the day it
// was added, and how much of it was played as a red line along the bottom.
Rectangle {
    id: root
    property string title
    property bool watched: false
    property bool liked: false
    property string added
    property real progress: 0
    property bool isSelected: false
    readonly property bool isHovered: mouse.containsMouse
    signal tap()
    signal entered()
    signal exited()

    height: 50
    color: isHovered ? Colors.green : Qt.rgba(0, 0, 0, 0.54)
    border.width: isSelected ? 2 : 0
    border.color: "white"

    Row {
        id: marks
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            objectName: "contentTitle"
            width: marks.width - eye.width - star.width - divider.width - addedText.width
                   - marks.spacing * 4
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            elide: Text.ElideRight
            maximumLineCount: 1
            font: App.fonts.bodyMedium
            color: App.fonts.textColor
        }
        MaterialIcon {
            id: eye
            objectName: "watchedIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? implicitWidth : 0
            visible: root.watched
            text: "\ue8f4" // visibility
            size: 20
        }
        MaterialIcon {
            id: star
            objectName: "likedIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? implicitWidth : 0
            visible: root.liked
            text: "\ue838"
            size: 20
            color: Colors.amber
        }
        Rectangle {
            id: divider
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 24
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        Text {
            id: addedText
            objectName: "addedDate"
            anchors.verticalCenter: parent.verticalCenter
            text: root.added
            font: App.fonts.bodySmall
            color: App.fonts.textColor
        }
    }
    // Red and transparent parts in the ratio of the tenths played and left.
    Row {
        objectName: "progressBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 3
        id: progressBar
        readonly property int played: Math.floor(root.progress * 10)
        readonly property int rest: Math.floor((1 - root.progress) * 10)
        Rectangle {
            objectName: "progressPlayed"
            width: progressBar.played + progressBar.rest > 0
                   ? progressBar.width * progressBar.played / (progressBar.played + progressBar.rest)
                   : 0
            height: parent.height
            color: "red"
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onEntered: root.entered()
        onExited: root.exited()
        onClicked: root.tap()
    }
}
