#pragma once

// Addresses made safe for logs. Every place that logs an address passes it through here:
// stream providers put the account name and password into the path or the query, and a
// log file is often pasted into a public bug report.
//
// Removed: the user-info part (user:password@); the values of the query items username,
// password, user, pass, pin, parent_pin and token (in any letter case); and the account
// segments of the stream paths that end in a stream id (123 or 123.ts):
// /live|movie|series/USER/PASS/ID, /timeshift/USER/PASS/MINUTES/START/ID and the bare
// /USER/PASS/ID. Each becomes "***". The rest of the address is kept in its encoded form
// (an escape such as %20 is not escaped again), so that it can still be opened;
// /live/news/index.m3u8 has no account and stays whole.

#include <QString>
#include <QUrl>

[[nodiscard]] QString redactUrl(const QUrl &url);
[[nodiscard]] QString redactUrl(const QString &url);

// The text with every absolute address in it ("scheme://...") redacted as above.
[[nodiscard]] QString redactText(const QString &text);
