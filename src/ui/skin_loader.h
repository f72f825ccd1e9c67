#pragma once
// Builds widgets from the skin's .ui layouts. Each class a layout names is looked up, in this
// order, in the window's own creation callback, in the control factory and among the stock Qt
// widgets; a class none of them knows becomes a plain container, so the rest of the layout
// still loads.

#include <QPointer>
#include <QUiLoader>
#include <functional>
#include <vector>

#include "ui/control_factory.h"

namespace orvex {

class CSkinLoader : public QUiLoader {
  public:
    using CreateCallback =
        std::function<QWidget*(const QString& className, QWidget* parent, const QString& name)>;

    explicit CSkinLoader(const CControlFactory& factory, CreateCallback callback = {});

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

    // Builds the layout file as a child of parent; null when it cannot be read or built.
    // Relative file references inside the layout are taken from the file's skin folder.
    QWidget* LoadFile(const QString& path, const QString& skinDir, QWidget* parent);

    // The widgets created by the last LoadFile, in creation order.
    const std::vector<QPointer<QWidget>>& CreatedWidgets() const { return m_created; }

    const QString& LastError() const { return m_lastError; }

  private:
    const CControlFactory& m_factory;
    CreateCallback m_callback;
    QStringList m_stockClasses;
    std::vector<QPointer<QWidget>> m_created;
    QString m_lastError;
};

}  // namespace orvex
