pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// The live TV page: categories and channels on the left, the chosen channel's preview,
// programme and favourite button on the right. A second click on the playing channel (or a
// click on the preview) shows the same stream full window.
BackgroundWidget {
    id: page
    objectName: "channelsScreen"
    readonly property alias controller: channels
    readonly property alias player: channelPlayer
    readonly property alias catchUpPopup: catchUpPopup
    readonly property int languageRevision: App.util.languageRevision
    function tr(key, fallback) {
        page.languageRevision
        return App.util.getText(key, fallback)
    }

    ChannelsController {
        id: channels
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
        onChannelListReset: {
            channelScroll.from = channelList.contentY
            channelScroll.to = channelList.originY
            channelScroll.start()
        }
        onCatchUpRequested: catchUpPopup.open()
        onOpenCatchUpPlayer: function(channel) {
            // The live stream waits behind the catch-up page (its player is out of sight),
            // and the popup is shown again when that page closes.
            catchUpPopup.reopen = catchUpPopup.opened
            catchUpPopup.close()
            // Only from the page on top: a double click opens one page.
            if (page.StackView.view && page.StackView.status === StackView.Active)
                page.StackView.view.push(catchUpPage, {channel: channel})
        }
    }

    focus: true
    // One Escape closes one layer: the catch-up popup takes its own, this is the page's.
    Keys.onEscapePressed: {
        if (catchUpPopup.opened)
            catchUpPopup.close()
        else
            channels.goBack()
    }

    LoadingWidget {
        anchors.centerIn: parent
        size: 80
        visible: channels.loading
    }

    Item {
        id: lists
        anchors.fill: parent
        visible: !channels.loading && !channels.showFullPlayer

        // Left: header, categories and channels.
        Item {
            id: left
            width: parent.width * 3 / 5
            height: parent.height

            Item {
                id: header
                width: parent.width
                height: 70
                BackBtn {
                    id: backButton
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    onPressed: channels.goBack()
                }
                Text {
                    anchors.left: backButton.right
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.tr("live_channels", "Live Channels")
                    font: App.fonts.titleLarge
                    color: App.fonts.textColor
                }
                SearchView {
                    objectName: "channelSearch"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 400
                    contentType: 3 // channel
                    isFilter: true
                }
            }
            ListView {
                id: categoryList
                objectName: "categoryList"
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.margins: 8
                width: (parent.width - 24) * 4 / 9
                clip: true
                spacing: 4
                model: channels.categories
                delegate: CategoryItem {
                    required property int index
                    required categoryId
                    required title
                    width: ListView.view.width
                    contentType: 3 // channel
                    isSelected: index === channels.selectedCategoryIndex
                    onTap: channels.selectCategory(index)
                }
            }
            ListView {
                id: channelList
                objectName: "channelList"
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                anchors.left: categoryList.right
                anchors.right: parent.right
                anchors.margins: 8
                clip: true
                spacing: 4
                model: channels.channels
                delegate: ChannelItem {
                    required property int index
                    required number
                    required title
                    required icon
                    required liked
                    width: ListView.view.width
                    isSelected: index === channels.selectedChannelIndex
                    onTap: channels.selectChannel(index)
                }
                NumberAnimation on contentY {
                    id: channelScroll
                    running: false
                    duration: 300
                }
            }
        }

        Rectangle {
            id: divider
            anchors.left: left.right
            width: 1.5
            height: parent.height
            color: "white"
        }

        // Right: the preview and what is on.
        Item {
            id: right
            anchors.left: divider.right
            anchors.right: parent.right
            height: parent.height
            visible: channels.hasChannel

            Item {
                id: previewSlot
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 12
                height: (parent.height - 24 - catchUpButton.height) * 4 / 9
            }
            Rectangle {
                id: catchUpButton
                objectName: "catchUpButton"
                anchors.top: previewSlot.bottom
                anchors.right: parent.right
                anchors.margins: 12
                width: catchUpRow.implicitWidth + 24
                height: 40
                radius: 4
                color: catchUpMouse.containsMouse ? Colors.green : Qt.rgba(0, 0, 0, 0.54)
                activeFocusOnTab: true
                Row {
                    id: catchUpRow
                    anchors.centerIn: parent
                    spacing: 8
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        source: "qrc:/assets/images/clock.png"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.tr("catch_up", "Catch Up")
                        font: App.fonts.bodyMedium
                        color: App.fonts.textColor
                    }
                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue5cc"
                        size: 22
                    }
                }
                MouseArea {
                    id: catchUpMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: channels.showCatchUp()
                }
                FocusFrame {}
                Keys.onReturnPressed: channels.showCatchUp()
                Keys.onEnterPressed: channels.showCatchUp()
                Keys.onSpacePressed: channels.showCatchUp()
            }
            Column {
                anchors.top: catchUpButton.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 12
                spacing: 8
                Item {
                    width: parent.width
                    height: 30
                    Text {
                        objectName: "previewChannelTitle"
                        anchors.left: parent.left
                        anchors.right: clockText.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: channels.channelTitle
                        elide: Text.ElideRight
                        font: App.fonts.titleMedium
                        color: App.fonts.textColor
                    }
                    Text {
                        id: clockText
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: channels.clockText
                        font: App.fonts.titleMedium
                        color: App.fonts.textColor
                    }
                }
                // The programme on air.
                Column {
                    id: onAir
                    objectName: "currentProgramView"
                    // Its members depend on the guide: read as a plain object.
                    readonly property var program: channels.currentProgram
                    width: parent.width
                    spacing: 6
                    visible: onAir.program.title !== undefined
                    Row {
                        spacing: 10
                        width: parent.width
                        Text {
                            id: programTimes
                            text: onAir.program.times ?? ""
                            font: App.fonts.bodyMedium
                            color: App.fonts.textColor
                        }
                        Text {
                            objectName: "currentProgramTitle"
                            width: parent.width - programTimes.width - 10
                            text: onAir.program.title ?? ""
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: App.fonts.bodyMedium
                            color: App.fonts.textColor
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 4
                        color: Qt.rgba(1, 1, 1, 0.2)
                        Rectangle {
                            width: parent.width * (onAir.program.progress ?? 0)
                            height: parent.height
                            color: "red"
                        }
                    }
                }
            }
            NormalBtn {
                objectName: "favoriteButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                width: 200
                color: Colors.accentBlue
                title: channels.liked ? page.tr("remove_favorite", "Remove Favorite")
                                      : page.tr("add_favorite", "Add Favorite")
                onTap: channels.toggleFavorite()
            }
        }
    }

    // One player for the preview and the full window, so the stream never restarts.
    ChannelPlayer {
        id: channelPlayer
        objectName: "channelPlayer"
        visible: channels.hasChannel && !channels.loading
        player: channels.player
        channel: channels.selectedChannel
        programsRevision: channels.programsRevision
        fullWindow: channels.showFullPlayer
        x: fullWindow ? 0 : right.x + previewSlot.x
        y: fullWindow ? 0 : previewSlot.y
        width: fullWindow ? page.width : previewSlot.width
        height: fullWindow ? page.height : previewSlot.height
        onBack: {
            channels.leaveFullPlayer()
            channelList.forceActiveFocus()
        }
        onSkip: next => channels.skip(next)
    }
    MouseArea {
        objectName: "previewClick"
        x: channelPlayer.x
        y: channelPlayer.y
        width: channelPlayer.width
        height: channelPlayer.height
        visible: channelPlayer.visible && !channels.showFullPlayer
        onClicked: channels.enterFullPlayer()
    }

    // Once the lists have their rows.
    Component.onCompleted: positionLists.start()
    Timer {
        id: positionLists
        interval: 0
        onTriggered: {
            if (channels.initialChannelRow >= 0)
                channelList.positionViewAtIndex(channels.initialChannelRow, ListView.Beginning)
            if (channels.initialCategoryRow >= 0)
                categoryList.positionViewAtIndex(channels.initialCategoryRow, ListView.Beginning)
            channelList.forceActiveFocus()
        }
    }

    // Today's programmes of the channel. It takes the keys while open: Up and Down move,
    // Enter plays the highlighted one, Escape closes only the popup.
    Popup {
        id: catchUpPopup
        objectName: "catchUpPopup"
        property bool reopen: false
        modal: true
        dim: true
        focus: true
        width: 600
        height: 600
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: Colors.dark; radius: 6 }
        onOpened: {
            channels.catchUpShown(true)
            programList.currentIndex = Math.max(0, channels.catchUpCurrentRow)
            programList.positionViewAtIndex(programList.currentIndex, ListView.Center)
            programList.forceActiveFocus()
        }
        onClosed: {
            channels.catchUpShown(false)
            if (!page.StackView.view || page.StackView.status === StackView.Active)
                channelList.forceActiveFocus()
        }
        Column {
            anchors.fill: parent
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: channels.channelTitle
                font: App.fonts.titleLarge
                color: "white"
            }
            ListView {
                id: programList
                objectName: "catchUpList"
                width: parent.width
                height: parent.height - 40
                clip: true
                focus: true
                keyNavigationEnabled: true
                model: channels.catchUpPrograms
                Keys.onReturnPressed: channels.playCatchUp(programList.currentIndex)
                Keys.onEnterPressed: channels.playCatchUp(programList.currentIndex)
                delegate: ProgramItem {
                    id: programRow
                    required property int index
                    required property var modelData
                    width: ListView.view.width
                    times: programRow.modelData.times
                    title: programRow.modelData.title
                    hasArchive: programRow.modelData.hasArchive
                    isCurrent: programRow.modelData.isCurrent
                    hasKeyFocus: programRow.ListView.isCurrentItem && programList.activeFocus
                    onTap: channels.playCatchUp(index)
                }
            }
        }
    }

    Component {
        id: catchUpPage
        FocusScope {
            id: catchUp
            objectName: "catchUpPlayerPage"
            property var channel: null
            Component.onCompleted: forceActiveFocus()
            ChannelPlayer {
                anchors.fill: parent
                focus: true
                isProgram: true
                channel: catchUp.channel
                onBack: catchUp.StackView.view.pop()
            }
            Component.onDestruction: {
                channels.catchUpClosed()
                if (catchUpPopup.reopen)
                    catchUpPopup.open()
            }
        }
    }
}
