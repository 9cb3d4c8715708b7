import QtQuick
import Vantri

// One tile of the episode grid: the still, how much of it was played, the title.
Rectangle {
    id: root
    property string title
    property string icon
    property real progress: 0
    property bool isSelected: false
    signal tap()

    readonly property bool isHovered: mouse.containsMouse
    // Red and empty parts in the ratio of the whole tenths played and left.
    readonly property int playedTenths: Math.max(0, Math.floor(progress * 10))
    readonly property int leftTenths: Math.max(0, Math.floor((1 - progress) * 10))

    height: column.height + 8
    color: isHovered ? Colors.green : Qt.rgba(0, 0, 0, 0.45)
    border.width: isSelected ? 2 : 0
    border.color: Colors.amber

    Column {
        id: column
        x: 2
        y: 2
        width: parent.width - 4
        spacing: 4

        ContentDefaultImage {
            objectName: "still"
            width: parent.width
            height: 140
            fillMode: Image.Stretch
            source: root.icon
        }
        Item {
            width: parent.width
            height: 3
            Rectangle {
                objectName: "progressBar"
                width: root.playedTenths + root.leftTenths > 0
                       ? parent.width * root.playedTenths / (root.playedTenths + root.leftTenths)
                       : 0
                height: parent.height
                color: Colors.error
            }
        }
        Text {
            objectName: "episodeTitle"
            width: parent.width
            // Room for two lines whatever the title, so that every tile is as high.
            height: Math.ceil(metrics.lineSpacing * 2)
            leftPadding: 4
            rightPadding: 4
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.title
            font: App.fonts.bodyMedium
            color: App.fonts.textColor
        }
    }
    FontMetrics {
        id: metrics
        font: App.fonts.bodyMedium
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tap()
    }
}
