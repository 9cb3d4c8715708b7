import QtQuick
import Vantri

// Stands in for a poster or cover that is missing or fails to load.
Rectangle {
    color: Colors.darkGrey

    Image {
        anchors.centerIn: parent
        width: parent.width * 0.7
        height: parent.height * 0.7
        fillMode: Image.PreserveAspectFit
        source: "qrc:/assets/images/logo.png"
    }
}
