pragma ComponentBehavior: Bound
import QtQuick
import Vantri
import Vantri.Core

// The first screen of every run: the stored device identity over the default background
// while the portal is asked.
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
            playing: true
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
    }
}
