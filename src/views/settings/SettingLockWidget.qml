import QtQuick
import Vantri

// The change-PIN form, shown in a dialog.
Item {
    objectName: "settingLockWidget"
    implicitWidth: 400
    implicitHeight: 300
}
