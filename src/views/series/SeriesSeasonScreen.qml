import QtQuick
import Vantri

// The seasons and episodes of one series.
BackgroundWidget {
    property var content
}
