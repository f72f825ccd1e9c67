/*
 * Turns .ui layout files into widget trees. LoadFile resets the per-load record, opens the file
 * and hands it to QUiLoader::load, which calls createWidget back once per element. createWidget
 * resolves each class and appends the result to m_created.
 */
#include "ui/skin_loader.h"

#include <QDir>
#include <QFile>

namespace orvex {

CSkinLoader::CSkinLoader(const CControlFactory& factory, CreateCallback callback)
    : m_factory(factory), m_callback(std::move(callback)), m_stockClasses(availableWidgets()) {
    // "Line" is built by the form builder itself and is not listed among the widgets.
    m_stockClasses.append(QStringLiteral("Line"));
}

QWidget* CSkinLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    QWidget* widget = nullptr;
    if (m_callback) {
        widget = m_callback(className, parent, name);
        // A name the callback's widget already set is kept; only an unnamed widget takes the
        // layout's name.
        if (widget != nullptr && widget->objectName().isEmpty()) {
            widget->setObjectName(name);
        }
    }
    if (widget == nullptr) {
        widget = m_factory.CreateControl(className, parent, name);
    }
    // Only stock class names reach the base loader; any other unknown name goes straight to the
    // placeholder.
    if (widget == nullptr && m_stockClasses.contains(className)) {
        widget = QUiLoader::createWidget(className, parent, name);
    }
    if (widget == nullptr) {
        widget = CreatePlaceholderControl(className, parent, name);
    }
    m_created.emplace_back(widget);
    return widget;
}

QWidget* CSkinLoader::LoadFile(const QString& path, const QString& skinDir, QWidget* parent) {
    // Both are reset first, so a failed load never reports widgets or an error left from an
    // earlier load.
    m_created.clear();
    m_lastError.clear();
    if (path.isEmpty()) {
        m_lastError = QStringLiteral("no layout file");
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = file.errorString();
        return nullptr;
    }
    setWorkingDirectory(QDir(skinDir));
    QWidget* root = load(&file, parent);
    if (root == nullptr) {
        m_lastError = errorString();
        // The list is emptied so that CreatedWidgets is empty after a failed build.
        m_created.clear();
    }
    return root;
}

}  // namespace orvex
