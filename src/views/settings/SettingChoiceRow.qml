import QtQuick
import Vantri

// A row of a settings choice: a radio mark, filled and amber when chosen, and the label.
Rectangle {
    id: root
    property string title
    property bool isSelected: false
    signal tap()

    implicitWidth: 300
    height: 50
    radius: 4
    color: mouse.containsMouse ? Qt.rgba(1, 1, 1, 0.24) : Qt.rgba(1, 1, 1, 0.1)
    activeFocusOnTab: true

    MaterialIcon {
        id: mark
        objectName: "radioMark"
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        // radio_button_checked, radio_button_unchecked
        text: root.isSelected ? "\ue837" : "\ue836"
        color: root.isSelected ? Colors.amber : "grey"
    }
    Text {
        anchors.left: mark.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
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
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onSpacePressed: root.tap()

    FocusFrame { cornerRadius: root.radius }
}
