pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The stored languages, the current one marked. Choosing one installs it and closes the
// dialog; the settings titles follow at once.
ListView {
    id: root
    objectName: "settingLanguageDialog"
    property SettingsController controller
    signal closeRequested()

    // The keys start on the current language, or the first, once the dialog is on screen.
    Timer {
        running: true
        interval: 0
        onTriggered: {
            let index = 0
            for (let i = 0; i < root.count; ++i) {
                if (root.itemAtIndex(i) && root.itemAtIndex(i).isSelected)
                    index = i
            }
            root.positionViewAtIndex(index, ListView.Contain)
            if (root.itemAtIndex(index))
                root.itemAtIndex(index).forceActiveFocus()
        }
    }

    clip: true
    spacing: 4
    // Room for the focus frame inside the clip.
    leftMargin: 4
    rightMargin: 4
    topMargin: 4
    bottomMargin: 4
    model: controller ? controller.languages() : []
    delegate: SettingChoiceRow {
        required property var modelData
        required property int index
        objectName: "language_" + modelData.code
        width: ListView.view.width - 8
        title: modelData.name
        isSelected: root.controller.languageCode === modelData.code
        onTap: {
            root.controller.selectLanguage(modelData.code)
            root.closeRequested()
        }
        onActiveFocusChanged: if (activeFocus) root.positionViewAtIndex(index, ListView.Contain)
    }
}
