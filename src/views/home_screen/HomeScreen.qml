import QtQuick
import Vantri

// The root page once a playlist is active: six tiles of which three are visible, the panel
// of the highlighted one above it, the device's information box and the clock bar.
// Its delegates and panels read the page's ids. Bound components would tell the QML tools
// so, but the tiles make their panels with a Loader, in a context of its own, which a bound
// component refuses in this Qt version.
BackgroundWidget {
    id: page
    objectName: "homeScreen"

    readonly property int languageRevision: App.util.languageRevision
    function tr(key, fallback) {
        page.languageRevision // re-evaluated on a language change
        return App.util.getText(key, fallback)
    }

    signal openChannels()
    signal openReplay()
    signal openContents(int kind)
    signal openSearch(int kind)
    signal openPlaylists()

    HomeController {
        id: home
        onOpenChannels: page.openChannels()
        onOpenReplay: page.openReplay()
        onOpenContents: kind => page.openContents(kind)
        onOpenSearch: kind => page.openSearch(kind)
        windowWidth: page.width
        fullScreen: App.util.isFullScreen(page.height)
        onScrollRequested: function(firstIndex, animated) {
            strip.scrollTo(firstIndex, animated)
        }
    }

    readonly property var tiles: [
        { key: "live_tv", fallback: "Live TV", icon: "live.png" },
        { key: "movies", fallback: "Movies", icon: "movie.png" },
        { key: "series", fallback: "Series", icon: "series.png" },
        { key: "settings", fallback: "Settings", icon: "settings.png" },
        { key: "replay", fallback: "Replay", icon: "replay.png" },
        { key: "search", fallback: "Search", icon: "search.png" }
    ]

    // Top bar: clock at the left, logo at the right.
    Item {
        id: topBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        TimeCounter {
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.verticalCenter: parent.verticalCenter
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 30
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            fillMode: Image.PreserveAspectFit
            source: "qrc:/assets/images/logo.png"
        }
    }

    // The device's identity and the account's expiry.
    Rectangle {
        id: infoBox
        objectName: "infoBox"
        x: home.infoBoxX
        y: topBar.height + 20
        width: home.infoBoxWidth
        height: infoColumn.implicitHeight + 30
        radius: 8
        color: Colors.translucentDark
        Behavior on x { NumberAnimation { duration: 200 } }
        Column {
            id: infoColumn
            anchors.centerIn: parent
            width: parent.width - 30
            spacing: 8
            // qmllint disable unqualified
            Repeater {
                model: [
                    { key: "mac_address", fallback: "Mac Address", value: home.macAddress },
                    { key: "device_key", fallback: "Device Key", value: home.deviceKey },
                    { key: "playlist_expire_date", fallback: "Playlist Expiry Date",
                      value: home.expiryText(App.user.expireAt)
                             || page.tr("unlimitted", "Unlimitted") }
                ]
                Text {
                    required property var modelData
                    objectName: "info_" + modelData.key
                    width: infoColumn.width
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    font: App.fonts.bodyLarge
                    color: App.fonts.textColor
                    text: page.tr(modelData.key, modelData.fallback) + " : <b>"
                          + String(modelData.value).replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</b>"
                }
            }
            // qmllint enable unqualified
        }
    }

    // The tile row: arrow, strip, arrow.
    Item {
        id: tileRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        height: home.fullScreen ? 300 : 200

        NormalBtn {
            id: leftArrow
            objectName: "leftArrow"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 120
            radius: 60
            color: Qt.rgba(0, 0, 0, 0.45)
            onTap: home.skip(false)
            MaterialIcon {
                anchors.centerIn: parent
                size: 72
                text: "\ue5cb"
            }
        }

        // Clips the tiles outside the three visible ones, but not their panels above.
        Item {
            id: stripArea
            anchors.left: leftArrow.right
            anchors.leftMargin: 10
            anchors.right: rightArrow.left
            anchors.rightMargin: 10
            anchors.bottom: parent.bottom
            height: parent.height + tileRow.y - topBar.height
            clip: true

        ListView {
            id: strip
            objectName: "strip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: tileRow.height
            orientation: ListView.Horizontal
            interactive: false
            spacing: (home.fullScreen ? 120 : 60) / 3
            model: page.tiles.length
            // All six tiles exist at all times: the focus chain reaches the hidden ones.
            cacheBuffer: 4000

            // Positions count from originX, which moves as the tiles change width: let the
            // view find the place of a tile and animate towards it.
            function scrollTo(index, animated) {
                scrollAnimation.stop()
                const from = contentX
                positionViewAtIndex(index, ListView.Beginning)
                if (!animated)
                    return
                scrollAnimation.to = contentX
                contentX = from
                scrollAnimation.start()
            }
            onWidthChanged: rescroll.start()
            // Once the tiles have their new widths.
            Timer {
                id: rescroll
                interval: 0
                onTriggered: {
                    const i = home.focusedIndex
                    strip.scrollTo(i <= 0 || i === 5 ? Math.max(i, 0) : i - 1, false)
                }
            }
            NumberAnimation {
                id: scrollAnimation
                target: strip
                property: "contentX"
                duration: 300
                easing.type: Easing.InOutQuad
            }

            // qmllint disable unqualified
            delegate: HomeIconBtn {
                id: tile
                required property int index
                width: home.tileWidth
                fullScreen: home.fullScreen
                title: page.tr(page.tiles[index].key, page.tiles[index].fallback)
                icon: page.tiles[index].icon
                isFocused: home.focusedIndex === index
                isOpened: home.openedIndex === index
                panelHeight: tileRow.y - topBar.height - 20
                panel: index <= 2 ? categoryPanel : (index === 5 ? searchPanel : (index === 3 ? settingsPanel : null))
                onClick: home.click(index)

                Component {
                    id: categoryPanel
                    ListView {
                        objectName: "categoryPanel"
                        clip: true
                        spacing: 2
                        model: {
                            App.content.status // the current lists at each redraw
                            page.languageRevision
                            return home.panelCategories(tile.index)
                        }
                        delegate: HomeCategoryItem {
                            required property var modelData
                            width: ListView.view.width
                            title: modelData.title
                            onTap: home.selectCategory(tile.index, modelData.position)
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }

        }

        NormalBtn {
            id: rightArrow
            objectName: "rightArrow"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 120
            radius: 60
            color: Qt.rgba(0, 0, 0, 0.45)
            onTap: home.skip(true)
            MaterialIcon {
                anchors.centerIn: parent
                size: 72
                text: "\ue5cc"
            }
        }
    }

    // The loading view: while the catalogue loads, the panels are empty; this says why and
    // how far the load is. Above the panels, and it takes no clicks.
    Rectangle {
        objectName: "loadingView"
        visible: App.content.loading
        anchors.horizontalCenter: parent.horizontalCenter
        y: topBar.height + 20
        width: loadProgress.implicitWidth + 60
        height: loadProgress.implicitHeight + 40
        radius: 8
        color: Colors.translucentDark
        LoadProgressView {
            id: loadProgress
            anchors.centerIn: parent
            size: 60
        }
    }

    // qmllint disable unqualified
    Component {
        id: searchPanel
        Column {
            objectName: "searchPanel"
            spacing: 2
            Repeater {
                model: [
                    { key: "live_tv", fallback: "Live TV" },
                    { key: "movies", fallback: "Movies" },
                    { key: "series", fallback: "Series" }
                ]
                HomeCategoryItem {
                    required property var modelData
                    required property int index
                    width: parent.width
                    title: page.tr(modelData.key, modelData.fallback)
                    onTap: home.search(index)
                }
            }
        }
    }
    Component {
        id: settingsPanel
        SettingScreen { onOpenPlaylists: page.openPlaylists() }
    }
    // qmllint enable unqualified
}
