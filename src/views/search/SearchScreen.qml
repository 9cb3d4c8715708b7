import QtQuick
import Vantri

// Search over the titles of one kind.
BackgroundWidget {
    property int contentType: -1
}
