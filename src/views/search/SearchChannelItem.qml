import QtQuick
import Vantri

// A channel hit: its logo on a dark card and its title. Opening an adult channel, or one in
// an adult category, asks for the PIN first.
Item {
    id: root
    property string title
    property string icon
    property bool isSelected: false
    // The card is this wide, centred in the item.
    property real cardWidth: 180
    // Drawn with the focus frame: the keyboard is on this card.
    property bool hasKeyFocus: false
    property bool isFullScreen: false
    // The channel's own title or its category's passes the adult test.
    property bool needsPin: false
    signal hover()
    // The PIN, if any, was given: the page selects the channel and opens the live page.
    signal goToChannel()

    function select() {
        if (root.needsPin)
            App.util.showLockAlert(() => root.goToChannel())
        else
            root.goToChannel()
    }

    implicitWidth: cardWidth
    implicitHeight: card.height + 20

    SearchCard {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.cardWidth
        height: logo.height + titleText.height
        isSelected: root.isSelected

        ContentDefaultImage {
            id: logo
            objectName: "channelLogo"
            width: parent.width
            height: root.isFullScreen ? 100 : 80
            source: root.icon
            fillMode: Image.PreserveAspectFit
            placeholder: "qrc:/assets/images/logo.png"
            placeholderColor: Colors.dark
        }
        Text {
            id: titleText
            objectName: "cardTitle"
            anchors.top: logo.bottom
            width: parent.width
            height: 32
            leftPadding: 6
            rightPadding: 6
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            elide: Text.ElideRight
            maximumLineCount: 1
            font: App.fonts.bodyMedium
            color: App.fonts.textColor
        }
    }
    FocusFrame {
        anchors.fill: card
        cornerRadius: 6
        shown: root.hasKeyFocus
    }
    MouseArea {
        anchors.fill: card
        hoverEnabled: true
        onEntered: root.hover()
        onClicked: root.select()
    }
}
