import QtQuick
import Vantri

// One archived channel: a spinner until its catch-up guide has come, then how many
// programmes it holds; the logo, the name and an arrow.
Rectangle {
    id: root
    required property var channel
    signal openPrograms(var channel, var programs)

    readonly property bool isHovered: mouse.containsMouse
    readonly property alias title: loader.title
    readonly property alias isLoaded: loader.isLoaded
    readonly property alias count: loader.count

    ReplyChannelLoader {
        id: loader
        channel: root.channel
        onOpenPrograms: (channel, programs) => root.openPrograms(channel, programs)
    }
    Component.onCompleted: loader.loadProgram()

    height: 60
    color: isHovered ? Colors.green : Colors.dark
    activeFocusOnTab: true

    Item {
        id: countBox
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 30
        LoadingWidget {
            objectName: "rowLoading"
            anchors.centerIn: parent
            size: 24
            visible: !loader.isLoaded
        }
        Text {
            objectName: "programCount"
            anchors.centerIn: parent
            visible: loader.isLoaded
            text: loader.count
            font: App.fonts.bodyMedium
            color: App.fonts.textColor
        }
    }
    ContentDefaultImage {
        id: logo
        anchors.left: countBox.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        source: loader.icon
        placeholder: "qrc:/assets/images/logo_small.png"
        placeholderScale: 1
        placeholderColor: "transparent"
    }
    Text {
        anchors.left: logo.right
        anchors.leftMargin: 10
        anchors.right: arrow.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        maximumLineCount: 1
        elide: Text.ElideRight
        font: App.fonts.bodyMedium
        color: App.fonts.textColor
    }
    MaterialIcon {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue5cc"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: loader.goToPrograms()
    }
    FocusFrame { anchors.margins: 0 }
    Keys.onReturnPressed: loader.goToPrograms()
    Keys.onEnterPressed: loader.goToPrograms()
    Keys.onSpacePressed: loader.goToPrograms()
}
