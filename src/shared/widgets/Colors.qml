pragma Singleton
import QtQuick

// The few colours the screens share.
QtObject {
    readonly property color amber: "#FFC107"
    readonly property color green: "#2E7D32"
    readonly property color dark: "#1E1E1E"
    readonly property color darkGrey: "#313131"
    readonly property color translucentDark: "#B3000000"
    readonly property color accentBlue: "#2196F3"
    readonly property color error: "#F44336"
    // The frame around whatever has the keyboard focus; it has to read from across a room.
    readonly property color focus: "#4FC3F7"
}
