import QtQuick
import Vantri

// The spinner of a page that waits for the catalogue.
Item {
    id: root
    property real size: 80
    implicitWidth: size
    implicitHeight: size

    LoadingWidget {
        anchors.centerIn: parent
        size: root.size
    }
}
