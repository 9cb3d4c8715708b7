import QtQuick
import Vantri

// The clock of the top bars.
Text {
    objectName: "timeCounter"
    ClockSource { id: clock }
    text: clock.text
    font: App.fonts.titleMedium
    color: App.fonts.textColor
}
