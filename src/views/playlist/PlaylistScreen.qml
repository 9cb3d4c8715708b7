import QtQuick
import Vantri

// The playlists of this device.
BackgroundWidget {
    objectName: "playlistScreen"
}
