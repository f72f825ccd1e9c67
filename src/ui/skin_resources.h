#pragma once
// Everything the windows take from the skin folder: where it is, the control classes that
// layouts may name, the language table and the style sheet. One object, owned by the
// application and outliving its windows.

#include <QString>
#include <optional>

#include "ui/control_factory.h"
#include "ui/language_table.h"

namespace orvex {

class CSkinResources {
  public:
    explicit CSkinResources(QString skinDir);
    CSkinResources(const CSkinResources&) = delete;
    CSkinResources& operator=(const CSkinResources&) = delete;

    const QString& SkinDir() const { return m_skinDir; }

    // The file of a skin entry. Entries may be written as the catalogue names them
    // ("XML\DeviceXml\mousedevice.xml": backslashes, ".xml") and are then read from the matching
    // .ui file. Empty for absolute names or names that climb out of the skin folder.
    QString LayoutPath(const QString& entry) const;

    // The file of any other skin entry (language files, style sheet), with the same checks.
    QString FilePath(const QString& entry) const;

    CControlFactory& Factory() { return m_factory; }
    const CControlFactory& Factory() const { return m_factory; }

    CLanguageTable& Language() { return m_language; }
    const CLanguageTable& Language() const { return m_language; }

    // The skin's style sheet ("orvex.qss"); nothing when it cannot be read.
    std::optional<QString> StyleSheet() const;

  private:
    QString m_skinDir;
    CControlFactory m_factory;
    CLanguageTable m_language;
};

}  // namespace orvex
