pragma ComponentBehavior: Bound
import QtQuick

// A fading-circle spinner: twelve dots round a circle, each fading out after its turn,
// one turn every 1200 ms. Centred in the space it is given.
Item {
    id: root
    property real size: 80
    // Where the turn is, from 0 to 1.
    property real phase
    readonly property int cycleMs: 1200
    readonly property int dots: 12

    implicitWidth: size
    implicitHeight: size

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: root.cycleMs
        loops: Animation.Infinite
        running: root.visible
    }

    Item {
        anchors.centerIn: parent
        width: root.size
        height: root.size
        opacity: 0.38

        Repeater {
            model: root.dots
            Rectangle {
                id: dot
                required property int index
                readonly property real angle: 2 * Math.PI * dot.index / root.dots
                readonly property real orbit: (root.size - dot.width) / 2

                width: root.size / 6
                height: width
                radius: width / 2
                color: "white"
                x: dot.orbit + dot.orbit * Math.sin(dot.angle)
                y: dot.orbit - dot.orbit * Math.cos(dot.angle)
                // The dot whose turn it is shines fully, then fades over one turn.
                opacity: 1 - ((root.phase - dot.index / root.dots) % 1 + 1) % 1
            }
        }
    }
}
