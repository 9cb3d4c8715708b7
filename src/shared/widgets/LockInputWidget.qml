import QtQuick
import Vantri

// The four-digit PIN box: digits only, hidden behind dots. Enter first leaves the box,
// then reports the text through submit().
FocusScope {
    id: root
    // A TextController, owned by the caller.
    property var controller: null
    // An optional FocusNode, owned by the caller, to steer the focus into the box.
    property var focusNode: null
    property bool isDark: false
    property bool isValid: true
    signal submit(string text)

    implicitWidth: 300
    implicitHeight: 56
    activeFocusOnTab: true
    onActiveFocusChanged: if (activeFocus) field.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.isDark ? Qt.rgba(0, 0, 0, 0.54) : Qt.rgba(1, 1, 1, 0.1)
        border.width: 2
        border.color: root.isValid ? "white" : Colors.error

        TextInput {
            id: field
            objectName: "pinInput"
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: TextInput.AlignHCenter
            focus: true
            maximumLength: 4
            echoMode: TextInput.Password
            passwordCharacter: "\u2022"
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            color: App.fonts.textColor
            font.family: App.fonts.bodyLarge.family
            font.pixelSize: 20
            font.letterSpacing: 20
            text: root.controller ? root.controller.text : ""
            onTextEdited: if (root.controller) root.controller.text = text
            Keys.onReturnPressed: root.finish()
            Keys.onEnterPressed: root.finish()
        }
        Text {
            anchors.fill: field
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            visible: field.text.length === 0
            text: "****"
            font: field.font
            color: App.fonts.textColor
            opacity: 0.5
        }
        FocusFrame {
            shown: field.activeFocus
            cornerRadius: 8
        }
    }

    Connections {
        target: root.focusNode
        function onFocusRequested() { field.forceActiveFocus() }
    }
    Binding {
        when: root.focusNode !== null
        target: root.focusNode
        property: "hasFocus"
        value: field.activeFocus
    }

    function finish() {
        field.focus = false
        root.submit(field.text)
    }
}
