#pragma once
// Custom control classes by name. A layout names a control class; the loader asks this factory
// first, so the system's own controls can appear in any layout like the stock ones.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string_view>

namespace orvex {

// Name of the dynamic property that carries the class name a control was created for.
inline constexpr char kControlClassProperty[] = "orvexClass";

// Creates a control as a child of parent (parent may be null: the caller then owns it).
using ControlCreateFn = std::function<QWidget*(QWidget* parent)>;

class CControlFactory {
  public:
    // Registers (or replaces) the creation function of a class. An empty name or function is
    // refused.
    bool RegistControl(const QString& className, ControlCreateFn create);

    bool IsRegistered(const QString& className) const;
    QStringList ClassNames() const;

    // A new control of a registered class with objectName and the class property set; null for
    // an unknown class or when the creation function gives nothing.
    QWidget* CreateControl(const QString& className, QWidget* parent, const QString& name) const;

  private:
    std::map<QString, ControlCreateFn> m_creators;
};

// The application's own control classes, as layouts name them.
inline constexpr std::array<std::string_view, 15> kOrvexControlClasses = {
    "CCircleProgressUI",
    "CChartViewUI",
    "CWndUI",
    "CSelectPanelUI",
    "CDeviceKeyButtonUI",
    "CCloudShareListItemUI",
    "CUpdateInfoListItemUI",
    "CDeviceOptionUI",
    "CMpDevicePowerUI",
    "CComboEditContainerElementUI",
    "CHandImgButtonUI",
    "CHandImgSelectButtonUI",
    "CRedioMacroButtonUI",
    "CQuorlineUSBDevice",
    "CQuorlineMousePadDevice",
};

// A plain container standing in for a control class that has no behaviour of its own yet: a
// QFrame with objectName and the class property, so layouts and lookups by name already work.
QWidget* CreatePlaceholderControl(const QString& className, QWidget* parent, const QString& name);

// Registers every class of kOrvexControlClasses (the ones without behaviour of their own as
// placeholders), the tag names of the custom controls and the colour palette.
void RegisterOrvexControls(CControlFactory& factory);

}  // namespace orvex
