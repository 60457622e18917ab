#pragma once
// The few text forms every screen shows dates, times, counts and sizes in. All of them are
// stateless, English-only (fixed month and weekday names, never the system locale) and never
// fail: an absent, empty or unparsable date text gives "" (or std::nullopt from parseTime).
//
// "Now" is always korvid::clock::now(), read at the moment of the call; nothing here refreshes
// by itself.
//
// Note on `clockText`: the 12-hour time formatter cannot be called `clock`, because
// `korvid::clock` is already the namespace of the time seam (clock::now / clock::setNow).
#include "api.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvid {

// Parses a date-time text from the service: a date alone ("2024-01-05", local midnight), or a
// date and a time separated by "T" or a space, with optional seconds and fraction, and an
// optional "Z" or numeric offset ("+01:00", "+0100", "+01"). A text with "Z" or an offset is an
// instant and comes back converted to local time; a text without one is taken as local time.
// Absent, empty or unparsable text (including out-of-range fields) gives std::nullopt.
std::optional<QDateTime> parseTime(const std::optional<QString> &text);

// Distance from now in words: "just now" / "now" below a minute, then "N minute(s)",
// "N hour(s)" (from 60 minutes) and "N day(s)" (from 1440 minutes), rounded halves away from
// zero, as "… ago" for the past and "in …" ahead. "" when the text does not parse.
QString relative(const std::optional<QString> &text);

// "Fri 5 Jan", plus " 2023" when not the current year, plus ", 3:05 pm" unless `time` is
// false. "" when the text does not parse.
QString when(const std::optional<QString> &text, bool time = true);

// 12-hour clock time of `time` as it is (no zone conversion): "12:07 am", "3:05 pm".
QString clockText(const QDateTime &time);
QString clockText(QTime time);

// At least two digits, left-padded with "0": 7 → "07", 123 → "123".
QString two(qint64 n);

// "5 Jan 2024", taken from the text as written (no conversion to local time), for calendar
// dates such as invoice dates. "" when the text does not parse.
QString dayText(const std::optional<QString> &text);

// Full English month name for 1..12; "" for anything else.
QString monthName(int month);

// "512 B", "37 KB" (whole, rounded), "2.4 MB" (one decimal). There is no GB step.
QString fileSize(qint64 bytes);

// Short figure for key numbers: "1,234", "250K", "1.5M", "12M". Non-finite input gives "".
QString compact(double x);

// The first word of the record's "name" ("" for an absent record or an empty name).
QString firstName(const std::optional<Record> &user);

// "Good morning" (0–11 h), "Good afternoon" (12–16 h) or "Good evening" (17–23 h), by the
// current local hour.
QString greeting();

// A subtitle made of a few facts: the empty ones left out, the rest joined with " · ".
QString joinFacts(const QStringList &facts);

// ---- texts from the service, bounded before layout ----------------------------------------
//
// A text the service sends can be any length; laying out a million characters freezes the
// window. Every label cuts what it is given to a limit first (settings.h: titleLimitChars for
// one-line texts such as titles, names and labels, bodyLimitChars for the rest), and its
// accessible text is the cut text too.

// `text`, or its first `limit` characters followed by "…" when longer (a character made of
// two UTF-16 units is never split).
QString capped(const QString &text, qsizetype limit);

// A name as it is shown (a file, a document, a user, a school): invisible format characters
// (the bidirectional embeddings, overrides, isolates and marks, zero-width spaces, the byte
// order mark, soft hyphens) removed, so that "report\u202Efdp.exe" cannot show as
// "report…exe.pdf" or reorder the words around it; the joiners that some scripts need
// (U+200C, U+200D) stay. Then cut to titleLimitChars.
QString shownName(const QString &name);

} // namespace korvid
