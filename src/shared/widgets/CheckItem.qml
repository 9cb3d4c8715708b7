import QtQuick
import Vantri

// A check row: the title, then a ticked or empty box. The row lights up under the mouse;
// with the keyboard focus it takes the focus frame, and Enter, Return or Space toggle.
Rectangle {
    id: root
    property string title
    property bool isSelected: false
    property bool isHovered: false
    signal tap()

    implicitWidth: 300
    height: 50
    color: root.isHovered ? Qt.rgba(1, 1, 1, 0.24) : Qt.rgba(1, 1, 1, 0.1)
    border.width: 1
    border.color: root.isSelected ? Colors.amber : "transparent"
    activeFocusOnTab: true

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: box.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        elide: Text.ElideRight
        maximumLineCount: 1
        font: App.fonts.bodyLarge
        color: App.fonts.textColor
    }
    MaterialIcon {
        id: box
        objectName: "checkBox"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        // check_box, check_box_outline_blank
        text: root.isSelected ? "\ue834" : "\ue835"
        color: root.isSelected ? Colors.accentBlue : "white"
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: root.isHovered = true
        onExited: root.isHovered = false
        onClicked: root.tap()
    }
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onSpacePressed: root.tap()

    FocusFrame {}
}
