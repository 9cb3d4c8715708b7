import QtQuick
import Vantri

// One row of a category column: the title and how many items the category selects. An
// adult title asks for the PIN before `tap` runs.
Rectangle {
    id: root
    property string categoryId
    property string title
    // A ContentsType value: movie, series or channel.
    property int contentType: 0
    property bool isSelected: false
    signal tap()

    readonly property bool isHovered: mouse.containsMouse
    readonly property int count: {
        App.content.status // a new state may change the marks the counts read
        return App.content.categoryCount(root.contentType, root.categoryId)
    }

    function select() {
        if (App.util.isAdult(root.title))
            App.util.showLockAlert(() => root.tap())
        else
            root.tap()
    }

    height: 50
    color: isHovered ? Colors.green : Qt.rgba(0, 0, 0, 0.54)
    border.width: isSelected ? 2 : 0
    border.color: Colors.amber
    activeFocusOnTab: true

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: countText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font: App.fonts.bodyMedium
        color: App.fonts.textColor
    }
    Text {
        id: countText
        objectName: "categoryCount"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.count
        font: App.fonts.bodyMedium
        color: App.fonts.textColor
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.select()
    }
    FocusFrame { anchors.margins: 0 }
    Keys.onReturnPressed: root.select()
    Keys.onEnterPressed: root.select()
    Keys.onSpacePressed: root.select()
}
