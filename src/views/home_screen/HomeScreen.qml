import QtQuick
import Vantri

// The root page once a playlist is active.
BackgroundWidget {
    objectName: "homeScreen"
}
