import QtQuick
import Vantri

// One tile of the playlist grid: a playlist, with a play mark when it is the selected one,
// or (without a title) the add tile. Green and a little larger under the mouse; a bright
// frame while the keyboard is on it.
Item {
    id: root
    // Empty for the add tile.
    property string title
    property bool isAddTile: false
    property bool isSelected: false
    property bool hasKeyFocus: false
    readonly property bool isHovered: mouse.containsMouse
    signal tap()

    Rectangle {
        id: panel
        objectName: "tilePanel"
        anchors.fill: parent
        anchors.margins: 8
        radius: 10
        color: root.isHovered ? Colors.green : Colors.translucentDark
        scale: root.isHovered ? 1.05 : 1
        Behavior on scale { NumberAnimation { duration: 120 } }

        Text {
            objectName: "tileTitle"
            visible: !root.isAddTile
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: playMark.visible ? playMark.left : parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            maximumLineCount: 1
            elide: Text.ElideRight
            font: App.fonts.titleMedium
            color: App.fonts.textColor
        }
        MaterialIcon {
            id: playMark
            objectName: "playMark"
            visible: !root.isAddTile && root.isSelected
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            size: 32
            // play_arrow
            text: "\ue037"
        }
        Column {
            visible: root.isAddTile
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 36
                // add_circle_outline
                text: "\ue148"
            }
            Text {
                objectName: "addTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Add Playlist"
                maximumLineCount: 1
                font: App.fonts.titleSmall
                color: App.fonts.textColor
            }
        }
        FocusFrame {
            shown: root.hasKeyFocus
            cornerRadius: panel.radius
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tap()
    }
}
