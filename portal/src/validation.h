#pragma once

// Checks of everything a user or a device sends, with the message that tells the user what
// to fix. Each check returns the value as it is to be stored (trimmed, or in its one
// canonical form) or an InvalidArgument error whose message can be shown as it is.

#include <QString>

#include "shared/utils/result.h"

namespace portal {

namespace Validation {

inline constexpr int kMaxNameLength = 100;
inline constexpr int kMaxUrlLength = 2048;
inline constexpr int kMaxCredentialLength = 100;
inline constexpr int kMaxDeviceIdLength = 256;
inline constexpr int kMaxAppTypeLength = 32;

Result<QString> playlistName(const QString &text);
// An http or https address with a host.
Result<QString> playlistUrl(const QString &text);
// An Xtream server: an http or https address without query or fragment; a trailing "/" is
// removed, because the player appends "/get.php?..." to it.
Result<QString> xtreamHost(const QString &text);
// `what` names the field in the message ("user name", "password").
Result<QString> xtreamCredential(const QString &text, const QString &what);
Result<QString> pin(const QString &text);
// Accepts either letter case and "-" between the pairs; gives "0a:1b:2c:3d:4e:5f".
Result<QString> macAddress(const QString &text);
Result<QString> deviceKey(const QString &text);
Result<QString> appDeviceId(const QString &text);
Result<QString> appType(const QString &text);

} // namespace Validation

} // namespace portal
