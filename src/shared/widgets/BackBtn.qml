import QtQuick
import Vantri

// A borderless button with a white back arrow.
Item {
    id: root
    signal pressed()

    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true

    Image {
        anchors.centerIn: parent
        width: 32
        height: 32
        source: "qrc:/assets/images/back_icon.png"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.pressed()
    }
    Keys.onReturnPressed: root.pressed()
    Keys.onEnterPressed: root.pressed()
    Keys.onSpacePressed: root.pressed()

    FocusFrame { cornerRadius: root.width / 2 }
}
