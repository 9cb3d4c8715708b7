import QtQuick
import Vantri

// A movie or series hit: its poster, cropped to the card, and its title. Opening an adult
// one, or one in an adult category, asks for the PIN first; it opens one detail page until
// the page is back on top.
Item {
    id: root
    // A ContentsType value: movie or series.
    property int contentType: 0
    property string title
    property string icon
    property bool isSelected: false
    // The card is this wide, centred in the item.
    property real cardWidth: 180
    // Drawn with the focus frame: the keyboard is on this card.
    property bool hasKeyFocus: false
    property bool isFullScreen: false
    property bool needsPin: false
    property bool canOpen: true
    signal hover()
    // The PIN, if any, was given: the page pushes the detail page.
    signal openDetail()

    function select() {
        if (root.needsPin)
            App.util.showLockAlert(() => root.goToDetail())
        else
            root.goToDetail()
    }
    function goToDetail() {
        if (!root.canOpen)
            return
        root.canOpen = false
        root.openDetail()
    }

    implicitWidth: cardWidth
    implicitHeight: card.height + 20

    SearchCard {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.cardWidth
        height: poster.height + titleText.height
        isSelected: root.isSelected

        ContentDefaultImage {
            id: poster
            objectName: "poster"
            width: parent.width
            height: root.isFullScreen ? 200 : 180
            clip: true
            source: root.icon
            fillMode: Image.PreserveAspectCrop
            placeholder: "qrc:/assets/images/logo_small.png"
            placeholderColor: "grey"
            placeholderScale: 0.5
        }
        Text {
            id: titleText
            objectName: "cardTitle"
            anchors.top: poster.bottom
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
