import QtQuick
import Vantri

// A movie or an episode in the whole window.
BackgroundWidget {
    property int type: -1
    property var content
}
