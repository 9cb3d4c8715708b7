import QtQuick
import Vantri

// The categories of one kind to hide, shown in a dialog.
Item {
    objectName: "lockCategoryList"
    property int contentType: -1
    implicitWidth: 400
    implicitHeight: 400
}
