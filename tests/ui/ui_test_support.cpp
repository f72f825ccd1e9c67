/*
 * Builds the fixtures the widget tests share: the shipped skin, prepared once, throw-away skin
 * folders with the application's controls registered, counting helpers over recorded
 * notifications, event pumping and wrapping a layout into a .ui document.
 */
#include "ui/ui_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ui/control_factory.h"

namespace orvex::test {

CSkinResources& ShippedSkin() {
    // A function-local static, so the shipped skin is built on the first call only, with controls
    // registered before the English texts load.
    struct SShipped {
        SShipped() : skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)) {
            RegisterOrvexControls(skin.Factory());
            skin.Language().Load(skin.FilePath("lang/en.lang"));
        }
        CSkinResources skin;
    };
    static SShipped shipped;
    return shipped.skin;
}

CTestSkin::CTestSkin() : m_resources(std::make_unique<CSkinResources>(m_dir.path())) {
    RegisterOrvexControls(m_resources->Factory());
}

bool CTestSkin::Write(const QString& entry, const QByteArray& content) {
    const QString path = QDir(m_dir.path()).filePath(entry);
    // Creates the folders of a nested entry such as "a/b.ui" first; Truncate replaces an earlier
    // file of the same name.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

std::vector<QString> CRecordingWindow::ReceivedTypes() const {
    std::vector<QString> types;
    for (const SNotify& n : m_received) {
        types.push_back(n.type);
    }
    return types;
}

int CRecordingWindow::Count(const QString& type) const {
    int count = 0;
    for (const SNotify& n : m_received) {
        count += n.type == type ? 1 : 0;
    }
    return count;
}

bool PumpUntil(const std::function<bool()>& done) {
    // A bound against hanging, not a timing expectation.
    QDeadlineTimer deadline(10000);
    // Processes events in slices of up to 20 ms and tests done() between them; done() is asked
    // once more at the end, so a condition met on the last slice still counts.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

void PumpPosted() {
    QCoreApplication::processEvents();
}

QByteArray UiDocument(const QByteArray& body) {
    // The body goes inside a 320 by 240 root QWidget named "root", which tests reach as Root().
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n"
               "<class>root</class>\n<widget class=\"QWidget\" name=\"root\">\n"
               "<property name=\"geometry\"><rect><x>0</x><y>0</y><width>320</width>"
               "<height>240</height></rect></property>\n") +
           body + QByteArray("\n</widget>\n</ui>\n");
}

}  // namespace orvex::test
