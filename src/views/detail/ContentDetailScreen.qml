import QtQuick
import Vantri

// One movie or series before it plays.
BackgroundWidget {
    property int contentType: -1
    property var content
}
