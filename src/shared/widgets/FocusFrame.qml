import QtQuick
import Vantri

// The TV-style highlight of the focused control: a thick bright frame just outside it.
Rectangle {
    objectName: "focusFrame"
    property bool shown: parent ? parent.activeFocus : false
    property real cornerRadius: 0

    anchors.fill: parent
    anchors.margins: -4
    radius: cornerRadius + 4
    color: "transparent"
    border.width: 3
    border.color: Colors.focus
    visible: shown
    z: 10
}
