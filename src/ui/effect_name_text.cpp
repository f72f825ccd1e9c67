/*
 * Maps an effect's English name to its language key and to its translated text, falling back to
 * the name itself.
 */
#include "ui/effect_name_text.h"

#include "ui/language_table.h"

namespace orvex {

QString EffectNameKey(std::string_view name) {
    QString key = QStringLiteral("light_name_");
    for (const char c : name) {
        // Each byte is mapped on its own, so a multi-byte UTF-8 character becomes several
        // underscores; for example "Wave 2!" gives "light_name_wave_2_".
        const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool capital = c >= 'A' && c <= 'Z';
        key.append(letter    ? QChar::fromLatin1(c)
                   : capital ? QChar::fromLatin1(char(c - 'A' + 'a'))
                             : QChar(u'_'));
    }
    return key;
}

QString EffectNameText(const CLanguageTable& language, std::string_view name) {
    const QString key = EffectNameKey(name);
    if (language.Contains(key)) {
        return language.Text(key);
    }
    // The fallback name is decoded as UTF-8.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

}  // namespace orvex
