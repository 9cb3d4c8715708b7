import QtQuick
import Vantri

// The settings list of the home screen's settings panel.
Item {
    objectName: "settingScreen"
}
