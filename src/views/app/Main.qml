pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri

// The root window. main() sizes, titles and centres it before showing it.
ApplicationWindow {
    id: window
    objectName: "rootWindow"
    visible: false
    color: "black"

    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        // From a component, so that the stack destroys the splash when it is replaced.
        initialItem: splashScreen
    }

    Component {
        id: splashScreen
        SplashScreen {}
    }

    AppToast {}

    // A page opens only from the home screen on top: a second request from a double click or
    // a held key finds the new page there and is dropped.
    function openFromHome(page: Component, properties: var) {
        if (pages.depth === 1)
            pages.push(page, properties)
    }

    Component {
        id: homeScreen
        HomeScreen {
            onOpenChannels: window.openFromHome(channelsScreen, {})
            onOpenReplay: window.openFromHome(replyScreen, {})
            onOpenContents: kind => window.openFromHome(contentScreen, {contentType: kind})
            onOpenSearch: kind => window.openFromHome(searchScreen, {contentType: kind})
            onOpenPlaylists: window.openFromHome(playlistScreen, {})
        }
    }
    Component {
        id: channelsScreen
        ChannelsScreen {}
    }
    Component {
        id: replyScreen
        ReplyScreen {}
    }
    Component {
        id: contentScreen
        ContentScreen {}
    }
    Component {
        id: searchScreen
        SearchScreen {}
    }
    Component {
        id: playlistScreen
        PlaylistScreen {}
    }
    Connections {
        target: App
        function onHomeScreenRequested() { pages.replace(null, homeScreen) }
    }

    DialogLayer {
        anchors.fill: parent
    }
}
