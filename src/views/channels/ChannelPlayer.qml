import QtQuick
import Vantri

// The live and catch-up player: the picture of a channel's stream (or of a past
// programme) with the overlay on top. With a shared `player` the stream belongs to the
// caller and keeps running while this item changes place; without one it makes its own.
Item {
    id: root
    // A shared MpvPlayer, or null.
    property var player: null
    // A past programme (catch-up) instead of the live stream.
    property bool isProgram: false
    // The ContentsType the overlay is given: channel or program.
    readonly property int type: channelPlayer.type
    // The channel (an opaque record from the lists).
    property var channel: null
    // Whether this is the full-window player; the overlay is made anew on each change.
    property bool fullWindow: true
    // Bumped when the channel's guide changed.
    property int programsRevision: 0
    readonly property alias controller: channelPlayer
    readonly property var activePlayer: channelPlayer.activePlayer
    readonly property alias video: video
    readonly property var overlay: overlayLoader.item
    signal back()
    signal skip(bool next)

    ChannelPlayerController {
        id: channelPlayer
        player: root.player
        program: root.isProgram
        channel: root.channel
        suspended: !root.visible
        onSkipRequested: next => root.skip(next)
        onUrlChanged: channelPlayer.init()
    }
    Component.onCompleted: {
        channelPlayer.start()
        channelPlayer.init()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    MpvVideoItem {
        id: video
        objectName: "videoItem"
        anchors.fill: parent
        player: channelPlayer.activePlayer
    }
    Loader {
        id: overlayLoader
        anchors.fill: parent
        focus: true
        sourceComponent: overlayComponent
        // The full-window overlay takes the keys (Escape leaves it, the arrows seek).
        onLoaded: if (root.fullWindow) takeFocus.start()
    }
    // Once the loader has settled.
    Timer {
        id: takeFocus
        interval: 0
        onTriggered: {
            const item = overlayLoader.item as Item
            if (item)
                item.forceActiveFocus()
        }
    }
    // A new overlay on each switch between preview and full window (it records the
    // channel as watched when it is made).
    onFullWindowChanged: {
        overlayLoader.active = false
        overlayLoader.active = true
    }
    // A Loader makes its item in a context of its own, so the component cannot be bound to
    // this file's ids for the QML tools; they are in scope at run time.
    // qmllint disable unqualified
    Component {
        id: overlayComponent
        PlayerControlBar {
            player: channelPlayer.activePlayer
            type: root.type
            content: root.channel
            programsRevision: root.programsRevision
            onBack: root.back()
            onSkipped: next => channelPlayer.skip(next)
        }
    }
    // qmllint enable unqualified
}
