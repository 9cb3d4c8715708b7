pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// Modal dialog: a white panel 400 wide with a dark title bar and a close cross.
Popup {
    id: root
    property alias title: titleText.text
    property Component content
    // Set on the content once it is made.
    property var contentProperties: ({})

    modal: true
    dim: true
    focus: true
    width: 400
    anchors.centerIn: Overlay.overlay
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "white" }
    onClosed: destroy()

    Column {
        anchors.fill: parent
        Rectangle {
            width: parent.width
            height: 44
            color: "#222222"
            Text {
                id: titleText
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 16
                color: "white"
                font: App.fonts.titleMedium
            }
            ToolButton {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                palette.buttonText: "white"
                onClicked: root.close()
            }
        }
        Loader {
            id: contentLoader
            width: parent.width
            height: root.height - 44
            sourceComponent: root.content
            onLoaded: {
                for (const key in root.contentProperties)
                    item[key] = root.contentProperties[key]
            }
        }
    }
    Connections {
        target: contentLoader.item
        ignoreUnknownSignals: true
        function onCloseRequested() { root.close() }
    }
}
