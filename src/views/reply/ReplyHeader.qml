import QtQuick
import Vantri

// The header of the catch-up pages: the back button, the page title and, on the two list
// pages, the search box (first or second search text).
Item {
    id: root
    property string title
    property bool hasSearch: true
    property bool isFirstSearch: true
    signal back()

    height: 70

    BackBtn {
        id: backBtn
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        onPressed: root.back()
    }
    Text {
        objectName: "pageTitle"
        anchors.left: backBtn.right
        anchors.leftMargin: 16
        anchors.right: search.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        text: root.title
        font: App.fonts.titleMedium
        color: App.fonts.textColor
    }
    Loader {
        id: search
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: root.hasSearch ? 500 : 0
        active: root.hasSearch
        sourceComponent: SearchView {
            objectName: "searchView"
            width: 500
            contentType: 3 // channels
            isFilter: root.isFirstSearch // qmllint disable unqualified
        }
    }
}
