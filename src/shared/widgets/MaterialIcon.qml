import QtQuick

// One glyph of the Material Icons font, named by its code point.
Text {
    property int size: 24

    font.family: "Material Icons"
    font.pixelSize: size
    color: "white"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
