import QtQuick
import Vantri

// The movie or series list page.
BackgroundWidget {
    property int contentType: -1
}
