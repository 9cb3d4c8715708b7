pragma ComponentBehavior: Bound
import QtQuick
import Vantri

// The season's episodes along the bottom of the video. It takes the keys while shown:
// Escape closes it, Enter plays the highlighted episode, the arrows move the highlight.
// What it shows and what the keys do is decided by the page's controller.
FocusScope {
    id: root
    objectName: "playerEpisodList"
    // The PlayerScreenController of the page.
    property PlayerScreenController controller
    property bool isTall: false
    readonly property int cardWidth: root.isTall ? 200 : 180
    readonly property int cardHeight: root.isTall ? 180 : 110
    readonly property int spacing: 12
    readonly property alias list: strip

    height: root.isTall ? 260 : 240

    // Card `index` - 2 becomes the first one seen, within what the strip can scroll.
    function scrollMove() {
        const target = root.controller.listScrollTarget()
        if (target < 0)
            return
        const end = Math.max(0, strip.contentWidth - strip.width)
        scroller.stop()
        scroller.to = Math.min(end, target * (root.cardWidth + root.spacing))
        scroller.start()
    }

    Connections {
        target: root.controller
        function onListIndexChanged() { root.scrollMove() }
    }
    onActiveFocusChanged: if (activeFocus) root.scrollMove()
    // Shown: the keys are the strip's.
    onVisibleChanged: if (visible) root.forceActiveFocus()

    Keys.onPressed: event => {
        if (root.controller.listKey(event.key))
            event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "#E6101010"
    }
    ListView {
        id: strip
        objectName: "episodStrip"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: root.cardHeight + 8
        orientation: ListView.Horizontal
        spacing: root.spacing
        clip: true
        interactive: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.controller ? root.controller.episods : null
        delegate: PlayerEpisodItem {
            id: card
            required property int index
            // Its own title and icon take the roles: redeclared here they would hide them.
            required property var model
            title: card.model.title
            icon: card.model.icon
            y: 4
            width: root.cardWidth
            height: root.cardHeight
            isSelected: card.index === root.controller.listIndex
            onTap: root.controller.clickCard(card.index)
        }
        NumberAnimation on contentX {
            id: scroller
            running: false
            duration: 300
            easing.type: Easing.InOutCubic
        }
    }
    MaterialIcon {
        objectName: "closeEpisodList"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        text: "\ue313"
        size: 40
        MouseArea {
            anchors.fill: parent
            onClicked: root.controller.selectFromList(-1)
        }
    }
}
