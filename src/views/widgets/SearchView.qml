import QtQuick
import Vantri

// The rounded search box of the list pages and the search page. Every edit sends the whole
// text to the catalogue state (the list filter, or the search query); Enter only leaves
// the box.
FocusScope {
    id: root
    // A ContentsType value; it does not change what the box does.
    property int contentType: 0
    property bool isFilter: true
    property bool iconFirst: true
    readonly property alias text: field.text

    function search(text) {
        App.content.searchTitle(root.isFilter, text)
    }

    width: parent ? parent.width : 400
    implicitHeight: 48
    activeFocusOnTab: true
    onActiveFocusChanged: if (activeFocus) field.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: "white"
    }
    FocusFrame { cornerRadius: root.height / 2; shown: field.activeFocus }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        layoutDirection: root.iconFirst ? Qt.LeftToRight : Qt.RightToLeft
        spacing: 8

        MaterialIcon {
            id: icon
            objectName: "searchIcon"
            anchors.verticalCenter: parent.verticalCenter
            size: 26
            text: "\ue8b6"
        }
        TextInput {
            id: field
            objectName: "searchField"
            width: parent.width - icon.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            focus: true
            color: App.fonts.textColor
            font: App.fonts.bodyLarge
            horizontalAlignment: TextInput.AlignLeft
            EnterKey.type: Qt.EnterKeySearch
            // Starts from the text it writes, so a page opened again shows its query.
            Component.onCompleted: text = root.isFilter ? App.content.searchText
                                                        : App.content.secondSearchText
            onTextEdited: root.search(text)
            Keys.onReturnPressed: root.focus = false
            Keys.onEnterPressed: root.focus = false

            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: field.text === ""
                text: "Search..."
                font: field.font
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
    }
}
