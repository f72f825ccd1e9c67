#pragma once
// Font files that the skin's texts use, made available to this process only for as long as
// the object lives.

#include <QString>
#include <QStringList>
#include <vector>

namespace orvex {

// The skin's font files, in loading order.
inline constexpr const char* kPrivateFontFiles[] = {
    "Simplified_Chinese.ttf",
    "Brimlock-Regular.otf",
    "NotoSansThai-Regular.ttf",
    "NotoSansCJKtc-Regular.otf",
};

class CPrivateFonts {
  public:
    // Adds every file of names found in folder; a file that cannot be read or is no font is
    // skipped. Needs the application object.
    CPrivateFonts(const QString& folder, const QStringList& names);
    // Removes the fonts in reverse order of loading.
    ~CPrivateFonts();
    CPrivateFonts(const CPrivateFonts&) = delete;
    CPrivateFonts& operator=(const CPrivateFonts&) = delete;

    std::size_t LoadedCount() const { return m_ids.size(); }

  private:
    std::vector<int> m_ids;
};

// kPrivateFontFiles as a list.
QStringList PrivateFontFileNames();

}  // namespace orvex
