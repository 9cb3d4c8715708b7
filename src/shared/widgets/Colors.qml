pragma Singleton
import QtQuick

// The few colours the screens share.
QtObject {
    readonly property color amber: "#FFC107"
    readonly property color green: "#2E7D32"
    readonly property color dark: "#1E1E1E"
    readonly property color darkGrey: "#313131"
    readonly property color translucentDark: "#B3000000"
}
