import QtQuick
import Vantri

// A text button of a fixed size. With the keyboard focus, Enter, Return and Space work as
// a click, and the button grows a little inside a bright frame.
Rectangle {
    id: root
    property string title
    property color borderColor: "transparent"
    // A font from App.fonts; body-medium when left empty.
    property var textStyle: null
    signal tap()

    implicitWidth: 120
    implicitHeight: 40
    border.width: 1
    border.color: root.borderColor
    activeFocusOnTab: true
    scale: activeFocus ? 1.06 : 1
    Behavior on scale { NumberAnimation { duration: 120 } }

    Text {
        objectName: "buttonTitle"
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: root.title
        font: root.textStyle ?? App.fonts.bodyMedium
        color: App.fonts.textColor
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tap()
    }
    Keys.onReturnPressed: root.tap()
    Keys.onEnterPressed: root.tap()
    Keys.onSpacePressed: root.tap()

    FocusFrame { cornerRadius: root.radius }
}
