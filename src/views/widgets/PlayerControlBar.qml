pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vantri

// The layer over the video of every player: the spinner, "Reconnecting…" or the no-signal
// picture, the player keys, and the controls shown while the pointer moves (never in the
// narrow preview). What is shown is decided by the controller.
FocusScope {
    id: root
    // The MpvPlayer.
    property var player: null
    // A ContentsType value: movie 0, episod 1, channel 3 or program 4.
    property int type: 0
    // The record played (a channel for channel and program).
    property var content: null
    // The screen offers an episode list (onShowList).
    property bool hasShowList: false
    // Bumped by the screen when the programmes it knows changed.
    property int programsRevision: 0
    readonly property alias controller: bar
    // The window this overlay is in (attached property, read once per change).
    readonly property var hostWindow: Window.window
    readonly property bool windowFullScreen: root.hostWindow !== null
                                             && root.hostWindow.visibility === Window.FullScreen
    signal back()
    signal skipped(bool next)
    signal showList()

    function toggleFullScreen() {
        const window = root.hostWindow
        if (!window)
            return
        window.visibility = window.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
    }

    PlayerControlBarController {
        id: bar
        player: root.player
        type: root.type
        content: root.content
        shown: root.visible
        narrow: root.hostWindow !== null && root.width < root.hostWindow.width / 2
        onBackRequested: root.back()
        onSkipRequested: next => root.skipped(next)
        onListRequested: root.showList()
    }
    onProgramsRevisionChanged: bar.refresh()
    Component.onCompleted: bar.start()

    focus: true
    Keys.onPressed: event => {
        if (bar.handleKey(event.key))
            event.accepted = true
    }

    MouseArea {
        objectName: "hoverArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onPositionChanged: bar.pointerMoved()
        onExited: bar.pointerLeft()
    }

    // The status layer.
    LoadingWidget {
        objectName: "bufferingSpinner"
        anchors.centerIn: parent
        size: 80
        visible: bar.buffering
    }
    NosignalWidget {
        anchors.fill: parent
        visible: bar.failed
    }
    // Over the last picture, which stays while the stream is opened again.
    Rectangle {
        objectName: "reconnectingLabel"
        anchors.centerIn: parent
        visible: bar.reconnecting
        width: reconnectingRow.implicitWidth + 32
        height: reconnectingRow.implicitHeight + 16
        radius: 6
        color: Colors.translucentDark
        Row {
            id: reconnectingRow
            anchors.centerIn: parent
            spacing: 10
            LoadingWidget {
                anchors.verticalCenter: parent.verticalCenter
                size: 32
                visible: bar.reconnecting
            }
            Text {
                objectName: "reconnectingText"
                anchors.verticalCenter: parent.verticalCenter
                text: (App.util.languageRevision, App.util.getText("reconnecting", "Reconnecting…"))
                font: App.fonts.bodyMedium
                color: "white"
            }
        }
    }

    Item {
        objectName: "controls"
        anchors.fill: parent
        visible: bar.controlsDrawn

        // Top bar.
        Rectangle {
            id: topBar
            anchors.left: parent.left
            anchors.right: parent.right
            height: 64
            color: Colors.translucentDark
            Item {
                id: backControl
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                BackBtn {
                    objectName: "overlayBack"
                    anchors.fill: parent
                    visible: !root.windowFullScreen
                    onPressed: bar.goBack()
                }
                // In full-screen mode the back control leaves full-screen mode.
                Image {
                    objectName: "leaveFullScreen"
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    visible: root.windowFullScreen
                    source: "qrc:/assets/images/back_icon.png"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.toggleFullScreen()
                    }
                }
            }
            Text {
                objectName: "overlayTitle"
                anchors.left: backControl.right
                anchors.right: clock.left
                anchors.margins: 12
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: bar.title
                font: App.fonts.titleLarge
                color: "white"
            }
            TimeCounter {
                id: clock
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        // Volume column, at the bottom right of the free middle area.
        Column {
            objectName: "volumeColumn"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: bottomPanel.top
            anchors.bottomMargin: 12
            spacing: 4
            MaterialIcon {
                objectName: "volumeUp"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue050"
                size: 32
                MouseArea { anchors.fill: parent; onClicked: bar.volumeUpButton() }
            }
            Slider {
                objectName: "volumeSlider"
                anchors.horizontalCenter: parent.horizontalCenter
                orientation: Qt.Vertical
                height: 140
                from: 0
                to: 1
                value: bar.volume / 200
                onMoved: bar.setVolumeFraction(value)
            }
            MaterialIcon {
                objectName: "volumeDown"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue04d"
                size: 32
                MouseArea { anchors.fill: parent; onClicked: bar.volumeDownButton() }
            }
        }

        // Bottom panel.
        Rectangle {
            id: bottomPanel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: panelColumn.implicitHeight + 16
            color: Colors.translucentDark

            Column {
                id: panelColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                spacing: 4

                // Channel information, for live channels and catch-up.
                Column {
                    objectName: "channelInfo"
                    width: parent.width
                    visible: bar.showsChannelInfo
                    spacing: 4
                    Row {
                        spacing: 12
                        ContentDefaultImage {
                            width: 80
                            height: 45
                            source: bar.channelIcon
                        }
                        Text {
                            objectName: "channelTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: bar.channelTitle
                            font: App.fonts.headlineMedium
                            color: "white"
                        }
                    }
                    Item {
                        width: parent.width
                        height: 30
                        ProgramLine {
                            objectName: "currentProgramLine"
                            anchors.left: parent.left
                            info: bar.currentProgram
                        }
                        ProgramLine {
                            objectName: "nextProgramLine"
                            anchors.right: parent.right
                            info: bar.nextProgram
                        }
                    }
                }

                Slider {
                    objectName: "seekBar"
                    width: parent.width
                    from: 0
                    to: 1
                    value: root.player && root.player.duration > 0 ? root.player.position / root.player.duration : 0
                    onMoved: bar.seekToFraction(value)
                }
                PlayerIndicator {
                    width: parent.width
                    player: root.player
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: (parent.width - 5 * 48) / 6
                    OverlayButton { objectName: "skipPrevious"; glyph: "\ue045"; onTap: bar.skip(false) }
                    OverlayButton { objectName: "fastRewind"; glyph: "\ue020"; onTap: bar.seekBack() }
                    OverlayButton {
                        objectName: "playPause"
                        glyph: root.player && root.player.playing ? "\ue034" : "\ue037"
                        onTap: bar.playOrPause()
                    }
                    OverlayButton { objectName: "fastForward"; glyph: "\ue01f"; onTap: bar.seekForward() }
                    OverlayButton { objectName: "skipNext"; glyph: "\ue044"; onTap: bar.skip(true) }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 24
                    OverlayButton { objectName: "audioTracks"; glyph: "\ue405"; onTap: bar.chooseAudioTrack() }
                    OverlayButton { objectName: "subtitles"; glyph: "\ue048"; onTap: bar.chooseSubtitle() }
                    OverlayButton {
                        objectName: "fullScreen"
                        glyph: root.windowFullScreen ? "\ue5d1" : "\ue5d0"
                        onTap: root.toggleFullScreen()
                    }
                }
                OverlayButton {
                    objectName: "showList"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: bar.isEpisod && root.hasShowList
                    glyph: "\ue313"
                    size: 40
                    onTap: bar.showList()
                }
            }
        }
    }

    // A white icon button of the panel.
    component OverlayButton: Item {
        id: button
        property string glyph
        property int size: 32
        signal tap()
        width: 48
        height: 48
        MaterialIcon {
            anchors.centerIn: parent
            text: button.glyph
            size: button.size
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.tap()
        }
    }

    // One programme: "Live" while on air today, the start time and the title.
    component ProgramLine: Row {
        id: line
        property var info: ({})
        spacing: 8
        visible: line.info.title !== undefined
        NormalBtn {
            visible: line.info.live === true
            width: 52
            height: 24
            radius: 4
            color: Colors.error
            title: "Live"
            activeFocusOnTab: false
        }
        Text {
            text: line.info.start ?? ""
            font: App.fonts.bodyMedium
            color: "white"
        }
        Text {
            text: line.info.title ?? ""
            font: App.fonts.bodyMedium
            color: "white"
        }
    }
}
