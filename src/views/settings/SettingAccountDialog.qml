import QtQuick
import Vantri

// The device's identity under which the portal knows it, in orange.
Column {
    id: root
    objectName: "settingAccountDialog"
    property SettingsController controller
    signal closeRequested()

    spacing: 16
    topPadding: 16
    Repeater {
        model: root.controller ? [
            { key: "mac_address", fallback: "Mac Address", value: root.controller.macAddress },
            { key: "device_key", fallback: "Device Key", value: root.controller.deviceKey }
        ] : []
        Row {
            id: line
            required property var modelData
            spacing: 16
            Text {
                width: 160
                text: App.util.getText(line.modelData.key, line.modelData.fallback)
                font: App.fonts.titleMedium
                color: "orange"
            }
            Text {
                objectName: "account_" + line.modelData.key
                text: line.modelData.value
                font: App.fonts.titleMedium
                color: "orange"
            }
        }
    }
}
