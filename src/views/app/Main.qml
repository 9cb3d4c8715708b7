pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantri
import Vantri.Core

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
        HomeScreen {}
    }
    Connections {
        target: App
        function onHomeScreenRequested() { pages.replace(null, homeScreen) }
    }

    Component {
        id: alertDialog
        AlertDialog {}
    }
    Component {
        id: alertDialog1
        AlertDialog1 {}
    }
    Connections {
        target: App.util.dialogs
        function onAlertDialogRequested(content, height, title) {
            alertDialog.createObject(window.contentItem, {content: content, height: height, title: title}).open()
        }
        function onAlertDialog1Requested(content, height, title, width, contentPadding, titleColor) {
            alertDialog1.createObject(window.contentItem, {content: content, height: height, title: title, width: width, contentPadding: contentPadding, titleColor: titleColor}).open()
        }
    }
}
