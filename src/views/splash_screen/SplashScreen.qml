pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The first screen of every run: the stored device identity over the default background
// while the portal is asked, and why the start stopped when it cannot go on.
BackgroundWidget {
    id: root
    isDefault: true

    readonly property SplashController controller: SplashController {}
    Component.onCompleted: controller.start()

    Column {
        anchors.centerIn: parent
        spacing: 12

        AnimatedImage {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/loader1.gif"
            visible: root.controller.problem === ""
            playing: visible
        }
        Text {
            objectName: "macAddressLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Mac Address: " + root.controller.macAddress
            font: App.fonts.titleMedium
            color: Colors.amber
        }
        Text {
            objectName: "deviceKeyLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Device Key: " + root.controller.deviceKey
            font: App.fonts.titleMedium
            color: Colors.amber
        }
        Text {
            objectName: "problemLine"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== ""
            text: root.controller.problem
            font: App.fonts.titleMedium
            color: Colors.error
        }
    }
}
