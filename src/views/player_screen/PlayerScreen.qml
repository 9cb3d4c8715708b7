import QtQuick
import QtQuick.Controls
import Vantri

// A movie or an episode in the whole window, with its own player: the overlay steps
// through the category or the season, the list button shows the season's episodes along the
// bottom, and an item with saved progress offers to resume once it plays.
FocusScope {
    id: page
    objectName: "playerScreen"
    // A ContentsType: movie or episod.
    property int type: -1
    // The movie (a movie record) or the episode (an episode record) to begin with.
    property var content
    readonly property alias controller: screen
    readonly property alias overlay: overlay
    readonly property alias episodList: episodList
    readonly property alias resumeDialog: resumeDialog
    // Back was asked for while the page was still sliding in: it closes once it is on top.
    property bool closeWhenActive: false

    PlayerScreenController {
        id: screen
        type: page.type
        content: page.content
        onCloseRequested: {
            if (!page.StackView.view)
                return
            if (page.StackView.status === StackView.Active)
                page.StackView.view.pop()
            else
                page.closeWhenActive = true
        }
        // Once per item; a prompt still open for the item before only changes its time.
        onResumeRequested: if (!resumeDialog.opened) resumeDialog.open()
        // Closing the strip gives the keys back to the player.
        onShowEpisodListChanged: {
            if (!screen.showEpisodList && !resumeDialog.opened)
                overlay.forceActiveFocus()
        }
    }
    Component.onCompleted: {
        screen.start()
        overlay.forceActiveFocus()
    }
    StackView.onActivated: {
        if (page.closeWhenActive) {
            page.closeWhenActive = false
            closeLater.start()
        }
    }
    // After the push has settled: the stack refuses a pop in the middle of it.
    Timer {
        id: closeLater
        interval: 0
        onTriggered: if (page.StackView.view) page.StackView.view.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    MpvVideoItem {
        objectName: "videoItem"
        anchors.fill: parent
        player: screen.player
    }
    PlayerControlBar {
        id: overlay
        anchors.fill: parent
        focus: true
        player: screen.player
        type: page.type
        content: screen.content
        hasShowList: true
        onBack: screen.goBack()
        onSkipped: next => screen.skip(next)
        onShowList: screen.openEpisodList()
    }
    PlayerEpisodList {
        id: episodList
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.showEpisodList
        controller: screen
        isTall: App.util.isFullScreen(page.height)
    }

    ResumeDialog {
        id: resumeDialog
        time: screen.resumeText
        onAccepted: screen.acceptResume()
        onClosed: {
            screen.resumeClosed()
            if (screen.showEpisodList)
                episodList.forceActiveFocus()
            else
                overlay.forceActiveFocus()
        }
    }
}
