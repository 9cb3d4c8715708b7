import QtQuick

// A focus handle owned by the screen: requestFocus() moves the keyboard focus into the
// input it was given to, and hasFocus follows that input.
QtObject {
    property bool hasFocus: false
    signal focusRequested()
    function requestFocus() { focusRequested() }
}
