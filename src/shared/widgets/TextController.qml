import QtQuick

// The editable value of an input, owned by the screen: the screen reads and clears
// `text`, the input writes each edit into it.
QtObject {
    property string text
}
