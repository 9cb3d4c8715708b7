import QtQuick
import Vantri

// A page of two layers: the background picture stretched over the whole window, and the
// page's content over it. Follows the theme holder, so a theme change redraws every page.
Item {
    id: root
    property bool isDefault: false
    default property alias child: contentLayer.data

    Image {
        objectName: "backgroundImage"
        anchors.fill: parent
        fillMode: Image.Stretch
        source: "qrc:/assets/images/" + (root.isDefault ? "background.jpg" : App.theme.imageFile)
    }
    Item {
        id: contentLayer
        anchors.fill: parent
    }
}
