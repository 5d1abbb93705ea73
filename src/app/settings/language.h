#pragma once

#include <QString>

// The interface language: Simplified Chinese (the source texts, always available) or a language
// whose translation the binary carries as :/i18n/quorvane_<code>.qm. Chinese is the default
// whatever the system's locale says; only the stored preference (or, for quorvanectl, the locale
// environment) chooses another.
namespace language {

inline constexpr const char *chinese = "zh_CN";
inline constexpr const char *english = "en";

// `code` when it names a language the interface offers, else Chinese.
QString normalized(const QString &code);

// The "language" entry of the preferences file at `prefsFile`; Chinese when the file, the entry
// or its value is missing or not understood. Reads at most a small file, synchronously: the
// language is applied before the first frame.
QString readPreference(const QString &prefsFile);

// English when the first set of LC_ALL, LC_MESSAGES, LANG starts with "en", else Chinese (the
// order in which POSIX lets them override one another).
QString fromLocaleEnvironment();

// Makes `code` the language of every later translate() and tr() in this binary: installs the
// application's one translator, or removes it for Chinese. False (and Chinese in force) when the
// binary carries no translation for it.
bool apply(const QString &code);

// The language apply() last put in force.
QString current();

} // namespace language
