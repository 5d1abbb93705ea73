#pragma once

// The networksetup stand-in's machine (tests/fixtures/bin/networksetup): a JSON file
// {"services": [...]} named by NETWORKSETUP_STATE, each service with its name and its web,
// secureWeb and socks proxies ({"enabled", "server", "port"}).

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace standin {

// The services in the state file; empty when it is missing or unreadable.
QJsonArray services(const QString &statePath);

// The service called `name`; {} when there is none.
QJsonObject service(const QString &statePath, const QString &name);

// Replaces the machine with `services`; false when the file cannot be written.
bool writeServices(const QString &statePath, const QJsonArray &services);

// The stand-in's default machine: one active service, "Wi-Fi", with no proxy set.
bool writeIdleWifi(const QString &statePath);

// The three proxies of the service (web, secure web, SOCKS): on or off.
QList<bool> proxiesOn(const QString &statePath, const QString &name);

// The calls the stand-in logged (NETWORKSETUP_LOG: one JSON array of arguments a line), in order.
QList<QStringList> calls(const QString &logPath);

} // namespace standin
