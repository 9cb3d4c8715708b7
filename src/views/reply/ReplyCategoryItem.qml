import QtQuick
import Vantri

// One catch-up category: its title, how many archived channels it holds, an arrow.
Rectangle {
    id: root
    required property string categoryId
    required property string title
    // The category's archived channels, computed when the row was made.
    required property var channels
    required property int count
    signal goToChannels()

    readonly property bool isHovered: mouse.containsMouse

    height: 50
    color: isHovered ? Colors.green : Colors.dark
    activeFocusOnTab: true

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: countText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        maximumLineCount: 1
        elide: Text.ElideRight
        font: App.fonts.bodyMedium
        color: App.fonts.textColor
    }
    Text {
        id: countText
        objectName: "channelCount"
        anchors.right: arrow.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.count
        font: App.fonts.bodyMedium
        color: App.fonts.textColor
    }
    MaterialIcon {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue5cc"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.goToChannels()
    }
    FocusFrame { anchors.margins: 0 }
    Keys.onReturnPressed: root.goToChannels()
    Keys.onEnterPressed: root.goToChannels()
    Keys.onSpacePressed: root.goToChannels()
}
