pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// Modal dialog: a dark grey panel with a centred bold title and a divider in titleColor.
Popup {
    id: root
    property alias title: titleText.text
    property Component content
    // Set on the content once it is built (the PIN prompt's prompt object, for one).
    property var contentProperties: ({})
    property real contentPadding: 8
    property color titleColor: "white"

    modal: true
    dim: true
    focus: true
    anchors.centerIn: Overlay.overlay
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "#303030"; radius: 4 }
    onClosed: destroy()

    Column {
        anchors.fill: parent
        Item {
            width: parent.width
            height: 48
            Text {
                id: titleText
                anchors.centerIn: parent
                color: root.titleColor
                font.family: App.fonts.titleMedium.family
                font.pixelSize: 18
                font.bold: true
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: root.titleColor
        }
        Loader {
            id: contentLoader
            x: root.contentPadding
            width: parent.width - 2 * root.contentPadding
            height: root.height - 49 - 2 * root.contentPadding
            y: 49 + root.contentPadding
            sourceComponent: root.content
            onLoaded: {
                for (const key in root.contentProperties)
                    item[key] = root.contentProperties[key]
            }
        }
    }
    // Content that declares closeRequested() can close its dialog.
    Connections {
        target: contentLoader.item
        ignoreUnknownSignals: true
        function onCloseRequested() { root.close() }
    }
}
