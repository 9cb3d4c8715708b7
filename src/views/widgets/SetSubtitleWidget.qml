pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The list inside a track chooser: one check row per offered track, then OK and Cancel.
// OK hands the ticked row to the choice; either button closes the dialog.
Rectangle {
    id: root
    color: Colors.dark
    // The TrackChoice the dialog was opened with.
    property var choice: null
    property int tickedIndex: -1
    signal closeRequested()

    onChoiceChanged: {
        if (!choice)
            return
        tickedIndex = choice.selectedIndex
        if (choice.initialTopRow >= 0)
            scrollTimer.start()
    }
    Component.onDestruction: if (choice) choice.release()

    function confirm() {
        const index = root.tickedIndex
        const chosen = root.choice
        root.closeRequested()
        if (chosen && index >= 0)
            chosen.select(index)
    }

    // After the first layout, bring a ticked row far down the list into view in 300 ms.
    Timer {
        id: scrollTimer
        interval: 0
        onTriggered: {
            const target = Math.min(root.choice.initialTopRow * 50, Math.max(0, list.contentHeight - list.height))
            scroll.from = list.contentY
            scroll.to = target + list.originY
            scroll.start()
        }
    }
    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 300
    }

    ListView {
        id: list
        objectName: "trackList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.margins: 8
        clip: true
        model: root.choice ? root.choice.labels : []
        delegate: CheckItem {
            required property int index
            required property string modelData
            width: ListView.view.width
            title: modelData
            isSelected: index === root.tickedIndex
            onTap: root.tickedIndex = index
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 8
        NormalBtn {
            objectName: "okButton"
            title: App.util.getText("ok", "OK").toUpperCase()
            color: Colors.accentBlue
            onTap: root.confirm()
        }
        NormalBtn {
            objectName: "cancelButton"
            title: App.util.getText("cancel", "Cancel").toUpperCase()
            color: Colors.darkGrey
            onTap: root.closeRequested()
        }
    }
}
