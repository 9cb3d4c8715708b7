import QtQuick

// The picture shown when a stream cannot be played.
Image {
    objectName: "noSignal"
    source: "qrc:/assets/images/no_signal.jpg"
    fillMode: Image.Stretch
}
