import QtQuick
import Vantri

// The dark card of a search hit with a soft light glow; the selected one stands 10 pixels
// higher.
Item {
    id: root
    property bool isSelected: false
    default property alias content: body.data

    y: isSelected ? 0 : 10

    // The glow: two faint light rims around the card.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.05)
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.08)
    }
    Rectangle {
        id: body
        anchors.fill: parent
        radius: 6
        clip: true
        color: Colors.dark
    }
}
