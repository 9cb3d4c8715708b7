pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// One movie or series before it plays: its cover behind the page, the poster card, the
// details and the buttons. Enter opens the player or the seasons, Escape goes back.
BackgroundWidget {
    id: page
    objectName: "contentDetailScreen"
    focus: true

    property int contentType: -1
    property var content
    readonly property alias controller: ctl
    readonly property bool isFullScreen: App.util.isFullScreen(page.height)
    readonly property int languageRevision: App.util.languageRevision
    function tr(key: string, fallback: string): string {
        page.languageRevision
        return App.util.getText(key, fallback)
    }

    ContentDetailController {
        id: ctl
        contentType: page.contentType
        content: page.content
        onCloseRequested: if (page.StackView.view) page.StackView.view.pop()
        // Only from the page on top: a double click or a held key opens one page.
        onOpenPlayer: content => {
            if (page.StackView.status === StackView.Active)
                page.StackView.view.push(playerScreen, {type: 0 /* movie */, content: content})
        }
        onOpenSeasons: content => {
            if (page.StackView.status === StackView.Active)
                page.StackView.view.push(seasonScreen, {content: content})
        }
    }
    Component.onCompleted: ctl.load()
    // On top again: the page opened from here has closed.
    StackView.onActivated: {
        ctl.navigationClosed()
        page.forceActiveFocus()
    }

    Keys.onPressed: event => {
        if (!ctl.canNavigate) {
            event.accepted = true
            return
        }
        if (event.key === Qt.Key_Escape) {
            ctl.goBack()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            ctl.goToNext()
            event.accepted = true
        }
    }

    // The cover, dimmed; nothing while it loads or when it fails.
    Image {
        objectName: "cover"
        anchors.fill: parent
        fillMode: Image.Stretch
        asynchronous: true
        visible: status === Image.Ready
        sourceSize.width: page.width
        sourceSize.height: page.height
        source: ctl.cover !== "" ? App.util.pictureUrl(ctl.cover) : ""
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.7)
    }

    BackBtn {
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.top: parent.top
        anchors.topMargin: 16
        onPressed: ctl.goBack()
    }

    // The light band along the bottom: the buttons, then the details.
    Rectangle {
        id: band
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: page.isFullScreen ? 650 : 450
        color: Qt.rgba(1, 1, 1, 0.1)

        Rectangle {
            id: buttonStrip
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 75
            color: Qt.rgba(0, 0, 0, 0.35)

            Row {
                id: buttons
                objectName: "buttonRow"
                x: poster.x + poster.width + 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 20

                NormalBtn {
                    objectName: "trailerButton"
                    visible: ctl.youtubeTrailer !== ""
                    width: 180
                    height: 45
                    radius: 6
                    color: Colors.accentBlue
                    title: page.tr("watch_trailer", "Watch Trailer")
                    onTap: ctl.openYoutubeTrailer()
                }
                NormalBtn {
                    objectName: "mainButton"
                    width: 180
                    height: 45
                    radius: 6
                    color: Colors.accentBlue
                    title: ctl.isMovie ? page.tr("watch_moive", "Watch Movie")
                                       : page.tr("episods", "Episods")
                    onTap: ctl.goToNext()
                }
                NormalBtn {
                    objectName: "favoriteButton"
                    width: 180
                    height: 45
                    radius: 6
                    color: Colors.accentBlue
                    title: ctl.liked ? page.tr("remove_favorite", "Remove Favorite")
                                     : page.tr("add_favorite", "Add Favorite")
                    onTap: ctl.onLike()
                }
            }
        }

        Column {
            objectName: "detailBlock"
            anchors.top: buttonStrip.bottom
            anchors.topMargin: 16
            x: buttons.x
            width: parent.width - x - 40
            spacing: 10

            Text {
                objectName: "title"
                width: parent.width
                text: ctl.title
                elide: Text.ElideRight
                font: App.fonts.titleLarge
                color: App.fonts.textColor
            }
            Text {
                objectName: "releaseDate"
                width: parent.width
                visible: text !== ""
                text: ctl.releaseDate
                font: App.fonts.bodyMedium
                color: App.fonts.textColor
            }
            Row {
                spacing: 16
                Text {
                    objectName: "genre"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: ctl.genre
                    font: App.fonts.bodyMedium
                    color: App.fonts.textColor
                }
                Text {
                    objectName: "addedDate"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: ctl.addedDate
                    font: App.fonts.bodyMedium
                    color: App.fonts.textColor
                }
                Row {
                    objectName: "stars"
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: ctl.stars
                        MaterialIcon {
                            required property int modelData
                            size: 22
                            // star, half star, empty star
                            text: modelData === 2 ? "\ue838" : modelData === 1 ? "\ue839" : "\ue83a"
                            color: modelData > 0 ? Colors.amber : "grey"
                        }
                    }
                }
                Text {
                    objectName: "ratingText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: ctl.ratingText
                    font: App.fonts.bodyMedium
                    color: App.fonts.textColor
                }
            }
            Text {
                objectName: "description"
                width: parent.width
                text: ctl.description
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font: App.fonts.bodyMedium
                color: App.fonts.textColor
            }
        }
    }

    // The poster card, overlapping the top of the band.
    Rectangle {
        id: poster
        objectName: "posterCard"
        x: 60
        y: band.y - 80
        width: page.isFullScreen ? 270 : 240
        height: page.isFullScreen ? 400 : 350
        color: Colors.darkGrey
        radius: 4
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.15)

        ContentDefaultImage {
            anchors.fill: parent
            anchors.margins: 4
            fillMode: Image.Stretch
            source: ctl.poster
        }
    }

    LoadProgressView {
        objectName: "loading"
        anchors.centerIn: parent
        size: 80
        visible: ctl.isLoading
    }

    Component {
        id: playerScreen
        PlayerScreen {}
    }
    Component {
        id: seasonScreen
        SeriesSeasonScreen {}
    }
}
