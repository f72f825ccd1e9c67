/*
 * Keeps a registry from control class names to creation functions and builds controls from it.
 * CreateControl looks up the class, calls its function with the parent, names the result and
 * stamps the class property unless the control already carries one. RegisterOrvexControls first
 * registers a placeholder frame for every listed class, then RegisterCustomControls registers over
 * those names.
 */
#include "ui/control_factory.h"

#include <QFrame>

#include "ui/skin_panels.h"

namespace orvex {

// Assigning into the map replaces an earlier function for the same name, which is what lets a
// later registration take over a placeholder.
bool CControlFactory::RegistControl(const QString& className, ControlCreateFn create) {
    if (className.isEmpty() || !create) {
        return false;
    }
    m_creators[className] = std::move(create);
    return true;
}

bool CControlFactory::IsRegistered(const QString& className) const {
    return m_creators.find(className) != m_creators.end();
}

// Names come out in the map's order, sorted by QString comparison, not in the order they were
// registered.
QStringList CControlFactory::ClassNames() const {
    QStringList names;
    for (const auto& entry : m_creators) {
        names.append(entry.first);
    }
    return names;
}

QWidget* CControlFactory::CreateControl(const QString& className, QWidget* parent,
                                        const QString& name) const {
    const auto it = m_creators.find(className);
    if (it == m_creators.end()) {
        return nullptr;
    }
    // The parent goes to the creation function unchanged; ownership follows whatever that function
    // does with it.
    QWidget* control = it->second(parent);
    if (control == nullptr) {
        return nullptr;
    }
    control->setObjectName(name);
    // A class property set by the creation function is kept; only controls without one are stamped
    // with the name they were requested under.
    if (!control->property(kControlClassProperty).isValid()) {
        control->setProperty(kControlClassProperty, className);
    }
    return control;
}

QWidget* CreatePlaceholderControl(const QString& className, QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty(kControlClassProperty, className);
    return frame;
}

void RegisterOrvexControls(CControlFactory& factory) {
    for (const std::string_view name : kOrvexControlClasses) {
        const QString className = QString::fromLatin1(name.data(), qsizetype(name.size()));
        // Each lambda captures its own className by value; the empty object name is replaced by
        // CreateControl after creation.
        factory.RegistControl(className, [className](QWidget* parent) {
            return CreatePlaceholderControl(className, parent, QString());
        });
    }
    // The classes built so far replace their placeholders.
    RegisterCustomControls(factory);
}

}  // namespace orvex
