import QtQuick
import Vantri

// Position and duration of a player, redrawn once a second while shown.
Item {
    id: root
    property var player: null
    property int revision: 0

    implicitHeight: 28

    Timer {
        interval: 1000
        repeat: true
        running: root.visible
        onTriggered: root.revision++
    }
    Text {
        objectName: "position"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: {
            root.revision
            return App.util.getTimeStrFromSeconds(root.player ? Math.floor(root.player.position / 1000000) : 0)
        }
        font.family: App.fonts.bodyLarge.family
        font.pixelSize: 20
        color: "white"
    }
    Text {
        objectName: "duration"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: {
            root.revision
            return App.util.getTimeStrFromSeconds(root.player ? Math.floor(root.player.duration / 1000000) : 0)
        }
        font.family: App.fonts.bodyLarge.family
        font.pixelSize: 20
        color: "white"
    }
}
