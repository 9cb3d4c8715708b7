import QtQuick
import Vantri

// One episode of the strip: its still over a dark footer with the title. The selected card
// has an amber border; the card grows a little under the pointer.
Item {
    id: root
    property string title
    property string icon
    property bool isSelected: false
    signal tap()

    readonly property bool isHovered: pointer.containsMouse
    scale: root.isHovered ? 1.05 : 1
    z: root.isHovered ? 1 : 0
    Behavior on scale { NumberAnimation { duration: 120 } }

    Rectangle {
        anchors.fill: parent
        color: Colors.dark
        clip: true

        Column {
            anchors.fill: parent
            ContentDefaultImage {
                objectName: "episodStill"
                width: parent.width
                height: parent.height - footer.height
                source: root.icon
                fillMode: Image.PreserveAspectCrop
            }
            Rectangle {
                id: footer
                width: parent.width
                height: Math.max(40, parent.height * 0.3)
                color: "#E6101010"
                Text {
                    objectName: "episodTitle"
                    anchors.fill: parent
                    anchors.margins: 4
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: root.title
                    font: App.fonts.bodyMedium
                    color: "white"
                }
            }
        }
    }
    Rectangle {
        objectName: "selectionBorder"
        anchors.fill: parent
        color: "transparent"
        border.width: 3
        border.color: root.isSelected ? Colors.amber : "transparent"
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tap()
    }
}
