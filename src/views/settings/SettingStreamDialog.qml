pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The live stream format: three choices, the stored one marked; nothing marked while
// nothing is stored.
Column {
    id: root
    objectName: "settingStreamDialog"
    property SettingsController controller
    signal closeRequested()

    // The keys start on the marked row, or the first, once the dialog is on screen.
    Timer {
        running: true
        interval: 0
        onTriggered: {
            const marked = root.controller ? Number(root.controller.streamFormat) : 0
            const row = rows.itemAt(marked >= 0 && marked < rows.count ? marked : 0)
            if (row)
                row.forceActiveFocus()
        }
    }

    spacing: 4
    topPadding: 8
    Repeater {
        id: rows
        model: root.controller ? root.controller.streamFormats() : []
        SettingChoiceRow {
            required property string modelData
            required property int index
            objectName: "streamFormat" + index
            width: root.width
            title: modelData
            isSelected: root.controller.streamFormat === String(index)
            onTap: {
                root.controller.selectStreamFormat(index)
                root.closeRequested()
            }
        }
    }
}
