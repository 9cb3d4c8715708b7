pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// The playlists of this device: a grid of tiles (the selected one marked, then the add
// tile) and what the user needs to manage playlists on the portal website. A tile opens
// Connect and Delete; the add tile opens the add form. The arrows move over the tiles,
// Enter opens one, Tab goes on to the website and the copy buttons; Escape leaves.
BackgroundWidget {
    id: page
    objectName: "playlistScreen"
    readonly property alias controller: playlists
    readonly property int languageRevision: App.util.languageRevision
    readonly property int tileCount: playlists.playlists.length + 1

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }
    function openTile(index: int) {
        if (index < 0 || index >= page.tileCount)
            return
        grid.currentIndex = index
        if (index === page.tileCount - 1) {
            addDialog.open()
        } else {
            const playlist = playlists.playlists[index]
            actionDialog.playlistId = playlist.id
            actionDialog.playlistTitle = playlist.title
            actionDialog.open()
        }
    }

    PlaylistController {
        id: playlists
        // While the loading view shows the page itself takes the keys (Escape leaves);
        // when the grid comes back, the keys go to it again.
        onIsLoadingChanged: {
            if (isLoading)
                page.forceActiveFocus()
            else
                grid.forceActiveFocus()
        }
    }

    onActiveFocusChanged: if (activeFocus && !playlists.isLoading) grid.forceActiveFocus()
    Keys.onEscapePressed: page.close()
    Component.onCompleted: grid.forceActiveFocus()

    FocusScope {
        id: scope
        anchors.fill: parent
        focus: true
        visible: !playlists.isLoading
        Keys.onEscapePressed: page.close()

        Item {
            id: left
            width: parent.width * 2 / 3
            height: parent.height

            Item {
                id: header
                width: parent.width
                height: 72
                BackBtn {
                    objectName: "backButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    onPressed: page.close()
                }
                Text {
                    anchors.centerIn: parent
                    text: {
                        page.languageRevision // re-read on a language change
                        return App.util.getText("playlist", "Playlist")
                    }
                    font: App.fonts.titleLarge
                    color: App.fonts.textColor
                }
            }

            GridView {
                id: grid
                objectName: "playlistGrid"
                anchors.top: header.bottom
                anchors.bottom: footer.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 16
                clip: true
                focus: true
                cellWidth: width / 3
                cellHeight: 110
                model: page.tileCount
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                Keys.onReturnPressed: page.openTile(grid.currentIndex)
                Keys.onEnterPressed: page.openTile(grid.currentIndex)
                Keys.onSpacePressed: page.openTile(grid.currentIndex)
                // The list may shrink under the keyboard (a deletion).
                onCountChanged: if (currentIndex >= count) currentIndex = count - 1

                delegate: PlaylistItem {
                    id: tile
                    required property int index
                    readonly property var playlist: tile.index < playlists.playlists.length
                                                    ? playlists.playlists[tile.index] : null
                    width: grid.cellWidth
                    height: grid.cellHeight
                    isAddTile: tile.playlist === null
                    title: tile.playlist ? tile.playlist.title : ""
                    isSelected: tile.playlist !== null
                                && tile.playlist.id === playlists.selectedPlaylistId
                    hasKeyFocus: grid.activeFocus && grid.currentIndex === tile.index
                    onTap: page.openTile(tile.index)
                }
            }

            Column {
                id: footer
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 48
                spacing: 8
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: {
                        page.languageRevision
                        return App.util.getText("playlsit_title",
                                                "Vantri doesn't sell playlists or subscriptions")
                    }
                    font: App.fonts.headlineMedium
                    color: App.fonts.textColor
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: {
                        page.languageRevision
                        return App.util.getText("playlsit_description",
                                                "Disclamimer: Vantri is a general media player and it doesn not include any content. You have to provide you own content. Vantri is not responsible for the content you use in the app")
                    }
                    font: App.fonts.bodyLarge
                    color: App.fonts.textColor
                }
            }
        }

        Rectangle {
            id: divider
            anchors.left: left.right
            width: 1
            height: parent.height
            color: "white"
        }

        Column {
            id: right
            objectName: "manageColumn"
            anchors.left: divider.right
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 20
            spacing: 16

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Please follow these instructions to add/manage playlists"
                font: App.fonts.bodyLarge
                color: "teal"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Use the following information to manage the playlist"
                font: App.fonts.bodyLarge
                color: App.fonts.textColor
            }
            Flow {
                width: parent.width
                Text {
                    text: "Please login to "
                    font: App.fonts.bodyLarge
                    color: "teal"
                }
                Text {
                    id: website
                    objectName: "websiteLink"
                    width: Math.min(implicitWidth, right.width)
                    elide: Text.ElideRight
                    text: playlists.mainUrl
                    font.family: App.fonts.bodyLarge.family
                    font.pixelSize: App.fonts.bodyLarge.pixelSize
                    font.underline: website.activeFocus || websiteMouse.containsMouse
                    color: "teal"
                    activeFocusOnTab: true
                    Keys.onReturnPressed: playlists.openWebsite()
                    Keys.onEnterPressed: playlists.openWebsite()
                    Keys.onSpacePressed: playlists.openWebsite()
                    MouseArea {
                        id: websiteMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: playlists.openWebsite()
                    }
                    FocusFrame { cornerRadius: 2 }
                }
            }
            Text {
                text: "Mac Address"
                font: App.fonts.bodyLarge
                color: App.fonts.textColor
            }
            CopyTextWidget {
                objectName: "macCopy"
                text: playlists.macAddress
                message: "Copied MAC address"
                textStyle: App.fonts.bodyLarge
                textColor: "teal"
            }
            Text {
                text: "Device Key"
                font: App.fonts.bodyLarge
                color: App.fonts.textColor
            }
            CopyTextWidget {
                objectName: "keyCopy"
                text: playlists.deviceKey
                message: "Copied Device Key"
                textStyle: App.fonts.bodyLarge
                textColor: "teal"
            }
        }
    }

    Column {
        objectName: "loadingView"
        anchors.centerIn: parent
        visible: playlists.isLoading
        spacing: 12
        AnimatedImage {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/loader3.gif"
            playing: parent.visible
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Mac Address: " + playlists.macAddress
            font: App.fonts.titleMedium
            color: Colors.amber
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Device Key: " + playlists.deviceKey
            font: App.fonts.titleMedium
            color: Colors.amber
        }
    }

    // Connect or delete the chosen playlist.
    Popup {
        id: actionDialog
        objectName: "playlistActions"
        property string playlistId
        property string playlistTitle

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        padding: 24
        background: Rectangle { color: Colors.darkGrey; radius: 8 }
        onOpened: connectButton.forceActiveFocus()
        onClosed: if (!playlists.isLoading) grid.forceActiveFocus()

        Column {
            spacing: 16
            Text {
                objectName: "actionsTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: actionDialog.playlistTitle
                font: App.fonts.titleLarge
                color: App.fonts.textColor
            }
            NormalBtn {
                id: connectButton
                objectName: "connectButton"
                width: 240
                height: 44
                radius: 8
                color: Colors.green
                title: {
                    page.languageRevision
                    return App.util.getText("connect", "Connect")
                }
                KeyNavigation.down: deleteButton
                onTap: {
                    actionDialog.close()
                    playlists.connectTo(actionDialog.playlistId)
                }
            }
            NormalBtn {
                id: deleteButton
                objectName: "deleteButton"
                width: 240
                height: 44
                radius: 8
                color: Colors.error
                title: {
                    page.languageRevision
                    return App.util.getText("delete", "Delete")
                }
                KeyNavigation.up: connectButton
                onTap: {
                    actionDialog.close()
                    playlists.remove(actionDialog.playlistId)
                }
            }
        }
    }

    // The add form in a dark panel.
    Popup {
        id: addDialog
        objectName: "addPlaylistDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 500
        height: 550
        modal: true
        dim: true
        focus: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        padding: 0
        background: Rectangle { color: Colors.dark; radius: 8 }
        onClosed: if (!playlists.isLoading) grid.forceActiveFocus()

        // A new form each time the dialog opens.
        Repeater {
            model: addDialog.visible ? 1 : 0
            delegate: AddPlaylistView {
                width: addDialog.availableWidth
                height: addDialog.availableHeight
                focus: true
                onCloseRequested: addDialog.close()
            }
        }
    }
}
