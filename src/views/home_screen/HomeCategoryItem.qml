import QtQuick
import Vantri

// One entry of a home panel: a full-width row with its title.
Rectangle {
    id: root
    property string title
    signal tap()
    property bool isHovered: mouse.containsMouse

    height: 50
    color: isHovered || activeFocus ? Qt.rgba(1, 1, 1, 0.24) : Qt.rgba(0, 0, 0, 0.45)
    activeFocusOnTab: true

    Text {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        text: root.title
        elide: Text.ElideRight
        maximumLineCount: 1
        font: App.fonts.bodyLarge
        color: App.fonts.textColor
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
