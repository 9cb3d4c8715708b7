import QtQuick
import Vantri

// A picture that a provider names (poster, cover, logo, still), decoded at the size it is
// drawn. The placeholder shows while it loads, when it fails, and when its address is not
// one the program fetches (anything but http and https).
Item {
    id: root
    // The address as the provider gave it; empty for the placeholder alone.
    property string source
    property size drawnSize: Qt.size(width, height)
    property alias fillMode: picture.fillMode
    property url placeholder: "qrc:/assets/images/logo.png"
    property real placeholderScale: 0.7
    property color placeholderColor: Colors.darkGrey
    readonly property alias status: picture.status

    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectFit
        sourceSize.width: Math.ceil(root.drawnSize.width)
        sourceSize.height: Math.ceil(root.drawnSize.height)
        // Nothing is fetched before the size is known: a zero size would decode the
        // picture at full size first.
        source: root.drawnSize.width > 0 && root.drawnSize.height > 0
                ? App.util.pictureUrl(root.source) : ""
    }
    Rectangle {
        objectName: "placeholder"
        anchors.fill: parent
        visible: picture.status !== Image.Ready
        color: root.placeholderColor

        Image {
            anchors.centerIn: parent
            width: parent.width * root.placeholderScale
            height: parent.height * root.placeholderScale
            fillMode: Image.PreserveAspectFit
            source: root.placeholder
        }
    }
}
