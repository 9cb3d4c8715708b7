import QtQuick
import Vantri

// One tile of the home strip, with the panel it opens above itself while highlighted.
Item {
    id: root
    property int index: 0
    property bool isFocused: false
    property bool isOpened: false
    property bool fullScreen: false
    property string title
    property string icon
    property real panelHeight: 300
    // Tiles 0 to 2 list categories, 3 holds the settings, 5 the three search entries.
    property Component panel: null
    signal click()

    property bool isHovered: mouse.containsMouse
    readonly property bool lit: isFocused || isHovered || activeFocus
    property bool showContent: false

    function redraw() {
        if (isOpened)
            showContent = true
        else if (!isFocused)
            showContent = false
    }
    onIsOpenedChanged: redraw()
    onIsFocusedChanged: redraw()

    height: fullScreen ? 300 : 200
    activeFocusOnTab: true

    Timer {
        id: showTimer
        interval: 300
        onTriggered: root.showContent = true
    }
    function activate() {
        root.click()
        showTimer.restart()
    }

    Rectangle {
        objectName: "tileBox"
        anchors.fill: parent
        radius: 8
        color: root.lit ? Qt.rgba(1, 1, 1, 0.24) : Qt.rgba(1, 1, 1, 0.12)
        border.width: root.isFocused ? 2 : 0
        border.color: "white"
        Behavior on color { ColorAnimation { duration: 200 } }

        Column {
            anchors.centerIn: parent
            spacing: 12
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/assets/images/" + root.icon
                height: (root.fullScreen ? 120 : 80) + (root.lit ? 30 : 0)
                fillMode: Image.PreserveAspectFit
                Behavior on height { NumberAnimation { duration: 200 } }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.title
                maximumLineCount: 1
                font.family: App.fonts.titleLarge.family
                font.pointSize: App.fonts.titleLarge.pointSize + (root.lit ? 2 : 0)
                font.weight: App.fonts.titleLarge.weight
                color: App.fonts.textColor
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.activate()
        }
    }
    FocusFrame { cornerRadius: 8 }
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    Keys.onSpacePressed: root.activate()

    Loader {
        objectName: "panel"
        width: root.width
        height: root.panelHeight
        y: -height - 10
        active: root.isFocused && root.index !== 4 && root.panel !== null
        sourceComponent: root.panel
        opacity: root.showContent ? 1 : 0
        visible: opacity > 0
        enabled: root.showContent
        Behavior on opacity { NumberAnimation { duration: 400 } }
    }
}
