#include "services/zalvo_controller_qml.h"

#include "services/zalvo_controller.h"
#include "services/zalvo_qml_values.h"
#include "version.h"

namespace {

// These take the C++ task by value: it has started already and is only awaited here.
QCoro::Task<QVariant> updateCheckForQml(QCoro::Task<std::optional<ZalvoUpdateInfo>> check) {
    std::optional<ZalvoUpdateInfo> info = co_await std::move(check);
    if (!info)
        co_return QVariant::fromValue(nullptr);
    co_return QVariant::fromValue(UpdateInfoValue(std::move(info)));
}

QCoro::Task<QVariant> ovpnPickForQml(QCoro::Task<std::optional<OvpnFilePick>> pick) {
    const std::optional<OvpnFilePick> file = co_await std::move(pick);
    if (!file)
        co_return QVariant::fromValue(nullptr);
    co_return QVariantMap{{QStringLiteral("content"), file->content},
                          {QStringLiteral("name"), file->name}};
}

QCoro::Task<QVariant> syncForQml(QCoro::Task<SyncOutcome> sync) {
    const SyncOutcome outcome = co_await std::move(sync);
    co_return QVariantMap{{QStringLiteral("signedIn"), outcome.signedIn},
                          {QStringLiteral("error"), outcome.error}};
}

QVariantMap mapOf(const ZalvoController &c, const VpnLinePtr &line) {
    return line ? ZalvoQml::lineMap(*line, c.lineContext()) : QVariantMap();
}

} // namespace

ZalvoController *ZalvoControllerQml::controller() {
    // Only ZalvoController can construct this class.
    return static_cast<ZalvoController *>(this);
}

const ZalvoController *ZalvoControllerQml::controller() const {
    return static_cast<const ZalvoController *>(this);
}

QCoro::QmlTask ZalvoControllerQml::connect() {
    return controller()->connect();
}

QCoro::QmlTask ZalvoControllerQml::toggleTunnel() {
    return controller()->toggleTunnel();
}

QCoro::QmlTask ZalvoControllerQml::disconnect() {
    return controller()->disconnect();
}

QCoro::QmlTask ZalvoControllerQml::connectToLine(const QString &id) {
    return controller()->connectToLine(id);
}

QCoro::QmlTask ZalvoControllerQml::onAppResumed() {
    return controller()->onAppResumed();
}

QCoro::QmlTask ZalvoControllerQml::applyBridge(const QString &entryId, const QString &exitId) {
    return controller()->applyBridge(entryId, exitId);
}

QCoro::QmlTask ZalvoControllerQml::pickOvpnFile() {
    return ovpnPickForQml(controller()->pickOvpnFile());
}

QCoro::QmlTask ZalvoControllerQml::pingAllLines() {
    return controller()->pingAllLines();
}

QCoro::QmlTask ZalvoControllerQml::hideToStatusBar() {
    return controller()->hideToStatusBar();
}

QCoro::QmlTask ZalvoControllerQml::minimizeWindow() {
    return controller()->minimizeWindow();
}

QCoro::QmlTask ZalvoControllerQml::trySyncFromServer() {
    return syncForQml(controller()->trySyncFromServer());
}

QCoro::QmlTask ZalvoControllerQml::trySyncFromServer(const QString &email,
                                                     const QString &password) {
    return syncForQml(controller()->trySyncFromServer(email, password));
}

QCoro::QmlTask ZalvoControllerQml::resyncFromServer() {
    return syncForQml(controller()->resyncFromServer());
}

QCoro::QmlTask ZalvoControllerQml::login(const QString &email, const QString &password,
                                         const QString &serverAddress) {
    return controller()->login(email, password, serverAddress);
}

QCoro::QmlTask ZalvoControllerQml::startTvPairing() {
    return controller()->startTvPairing();
}

QCoro::QmlTask ZalvoControllerQml::checkForUpdate(bool manual) {
    return updateCheckForQml(controller()->checkForUpdate(manual));
}

QCoro::QmlTask ZalvoControllerQml::performSelfUpdate() {
    return controller()->performSelfUpdate();
}

QVariantList ZalvoControllerQml::enabledLines() const {
    const ZalvoController &c = *controller();
    const ZalvoQml::LineContext context = c.lineContext();
    QVariantList out;
    for (const VpnLinePtr &line : c.enabledLines())
        out.append(ZalvoQml::lineMap(*line, context));
    return out;
}

QVariantMap ZalvoControllerQml::findLine(const QString &id) const {
    return mapOf(*controller(), controller()->findLine(id));
}

QVariantMap ZalvoControllerQml::activeExitLine() const {
    return controller()->exitLineValue();
}

QVariantMap ZalvoControllerQml::activeEntryLine() const {
    return controller()->entryLineValue();
}

ZalvoQml::LineContext ZalvoController::lineContext() const {
    const VpnLinePtr exit = activeExitLine();
    const VpnLinePtr entry = activeEntryLine();
    return {exit ? exit->id : QString(), entry ? entry->id : QString(), this};
}

QVariantMap ZalvoController::exitLineValue() const {
    return mapOf(*this, activeExitLine());
}

QVariantMap ZalvoController::entryLineValue() const {
    return mapOf(*this, activeEntryLine());
}

QVariant ZalvoController::ovpnLineValue() const {
    const VpnLinePtr line = primaryOvpnLine();
    if (!line)
        return QVariant::fromValue(nullptr);
    return mapOf(*this, line);
}

QVariant ZalvoControllerQml::primaryOvpnLine() const {
    return controller()->ovpnLineValue();
}

QVariantMap ZalvoControllerQml::testRoutingTarget(const QString &target) const {
    const RouteEvaluation result = controller()->testRoutingTarget(target);
    return {{QStringLiteral("action"), result.action},
            {QStringLiteral("explanation"), result.explanation}};
}

ZalvoListModel *ZalvoControllerQml::lineModel() {
    if (!m_lineModel)
        m_lineModel = ZalvoModels::lineModel(controller());
    return m_lineModel;
}

ZalvoListModel *ZalvoControllerQml::groupModel() {
    if (!m_groupModel)
        m_groupModel = ZalvoModels::groupModel(controller());
    return m_groupModel;
}

ZalvoListModel *ZalvoControllerQml::customRuleModel() {
    if (!m_customRuleModel)
        m_customRuleModel = ZalvoModels::customRuleModel(controller());
    return m_customRuleModel;
}

ZalvoListModel *ZalvoControllerQml::deviceModel() {
    if (!m_deviceModel)
        m_deviceModel = ZalvoModels::deviceModel(controller());
    return m_deviceModel;
}

QString ZalvoControllerQml::readAppVersion() {
    return QStringLiteral(QUORVANE_VERSION);
}

QString ZalvoControllerQml::demoEmail() const {
    return controller()->settings().demoEmail;
}

QString ZalvoControllerQml::demoPassword() const {
    return controller()->settings().demoPassword;
}

QString ZalvoControllerQml::tvFriendlyLineFrom() const {
    return controller()->settings().tvFriendlyLineFrom;
}

QString ZalvoControllerQml::tvFriendlyLineTo() const {
    return controller()->settings().tvFriendlyLineTo;
}
