#include "services/zalvo_controller.h"

#include "core/ovpn_profile_file.h"

#include <QCoreApplication>

bool ZalvoController::hasNativeOvpnChooser() const {
    return !ovpn_profile_file::chooserTool(m_settings.osascriptPath).isEmpty();
}

QVariantMap ZalvoController::readOvpnFile(const QUrl &fileUrl) const {
    const OvpnProfileFile read =
        fileUrl.isLocalFile()
            ? ovpn_profile_file::read(fileUrl.toLocalFile())
            : OvpnProfileFile{
                  std::nullopt, QString(),
                  QCoreApplication::translate("ZalvoController", "请选择本机上的 .ovpn 证书文件")};
    return {{QStringLiteral("content"), read.content.value_or(QString())},
            {QStringLiteral("name"), read.name},
            {QStringLiteral("error"), read.error}};
}

QString ZalvoController::sampleOvpnProfile() const {
    // A template to replace: the shape of a client profile with a shortened placeholder CA.
    return QStringLiteral("client\n"
                          "dev tun\n"
                          "proto udp\n"
                          "remote %1 1194\n"
                          "resolv-retry infinite\n"
                          "nobind\n"
                          "<ca>\n"
                          "-----BEGIN CERTIFICATE-----\n"
                          "MIIBszCCAVmgAwIBAgIUQ29ycFZQTi1TYW1wbGUtQ0EwCgYIKoZIzj0EAwIw\n"
                          "...\n"
                          "-----END CERTIFICATE-----\n"
                          "</ca>\n")
        .arg(m_settings.sampleProfileHost);
}
