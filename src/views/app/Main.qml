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

    Component {
        id: homeScreen
        HomeScreen {
            onOpenChannels: pages.push(channelsScreen)
            onOpenReplay: pages.push(replyScreen)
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
    Connections {
        target: App
        function onHomeScreenRequested() { pages.replace(null, homeScreen) }
    }

    DialogLayer {
        anchors.fill: parent
    }
}
