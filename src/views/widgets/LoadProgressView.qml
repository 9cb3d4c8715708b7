import QtQuick
import Vantri

// The spinner of a page that waits for the catalogue, with what the load is at under it:
// the list on its way and how much of it has arrived, so that a slow provider shows
// progress rather than a spinner that might be stuck.
Item {
    id: root
    property real size: 80
    // Kept to one line each, at most this wide.
    property real textWidth: 360
    implicitWidth: Math.max(size, Math.min(textWidth, Math.max(listText.implicitWidth, amountText.implicitWidth)))
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        LoadingWidget {
            anchors.horizontalCenter: parent.horizontalCenter
            size: root.size
        }
        Text {
            id: listText
            objectName: "loadingList"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.textWidth)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            visible: text !== ""
            font: App.fonts.bodyLarge
            color: App.fonts.textColor
            text: App.content.loadingList === "" ? ""
                  : App.util.getText("loading", "Loading") + " " + App.content.loadingList + "…"
        }
        Text {
            id: amountText
            objectName: "loadingAmount"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.textWidth)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            visible: text !== ""
            opacity: 0.7
            font: App.fonts.bodyMedium
            color: App.fonts.textColor
            text: App.content.loadingAmount
        }
    }
}
