#pragma once

// Addresses made safe for logs. Every place that logs an address passes it through here:
// stream providers put the account name and password into the path or the query, and a
// log file is often pasted into a public bug report.
//
// Removed: the user-info part (user:password@); the values of the query items username,
// password, user, pass, pin, parent_pin and token (in any letter case); and the account
// segments of stream paths, /live/USER/PASS/..., /movie/..., /series/..., /timeshift/...
// and the bare /USER/PASS/ID form. Each becomes "***"; the rest of the address is kept.

#include <QString>
#include <QUrl>

[[nodiscard]] QString redactUrl(const QUrl &url);
[[nodiscard]] QString redactUrl(const QString &url);

// The text with every absolute address in it ("scheme://...") redacted as above.
[[nodiscard]] QString redactText(const QString &text);
