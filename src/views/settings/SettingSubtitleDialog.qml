import QtQuick
import Vantri

// The subtitle size: "-", the size in pixels, "+". Each press stores the new size.
Item {
    id: root
    objectName: "settingSubtitleDialog"
    property SettingsController controller
    signal closeRequested()

    // The keys start on "+", once the dialog is on screen.
    Timer {
        running: true
        interval: 0
        onTriggered: larger.forceActiveFocus()
    }

    Row {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            text: App.util.getText("subtitle_size", "Subtitle Size")
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
        }
        NormalBtn {
            objectName: "subtitleSmaller"
            width: 50
            height: 40
            radius: 4
            color: Colors.darkGrey
            borderColor: "white"
            title: "-"
            onTap: root.controller.changeSubtitleSize(-1)
        }
        NormalBtn {
            objectName: "subtitleSize"
            width: 80
            height: 40
            radius: 4
            color: Colors.darkGrey
            borderColor: "white"
            activeFocusOnTab: false
            title: root.controller ? root.controller.subtitleLabel : ""
        }
        NormalBtn {
            id: larger
            objectName: "subtitleLarger"
            width: 50
            height: 40
            radius: 4
            color: Colors.darkGrey
            borderColor: "white"
            title: "+"
            onTap: root.controller.changeSubtitleSize(1)
        }
    }
}
